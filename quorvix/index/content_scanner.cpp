#include "quorvix/index/content_scanner.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace quorvix {

void AppendUse(TContentUse& use, const TContentUse& next) {
    use.Known = use.Known && next.Known;
    if (!use.Known) {
        return;
    }
    use.Names.insert(next.Names.begin(), next.Names.end());
    int restored = std::min(use.UnclosedSaves, next.UnmatchedRestores);
    use.UnclosedSaves += next.UnclosedSaves - restored;
    use.UnmatchedRestores += next.UnmatchedRestores - restored;
}

TContentScanner::TContentScanner(uint64_t limit) : Limit(limit) {}

void TContentScanner::write(unsigned char const* data, size_t length) {
    if (Exceeded || length > Limit - Seen) {
        Exceeded = true;
        throw std::length_error("content stream too long to scan");
    }
    Seen += length;
    size_t i = 0;
    while (i < length) {
        unsigned char c = data[i];
        switch (State) {
        case TState::Space:
            switch (PdfCharClasses[c]) {
            case TPdfChar::White:
                break;
            case TPdfChar::Regular:
                State = TState::Word;
                Word[0] = static_cast<char>(c);
                WordLength = 1;
                break;
            case TPdfChar::Delimiter:
                if (c == '%') {
                    State = TState::Comment;
                } else if (c == '(') {
                    State = TState::String;
                    Depth = 1;
                } else if (c == '<') {
                    State = TState::Less;
                } else if (c == '/') {
                    State = TState::Name;
                    Token.assign(1, '/');
                } else if (InImageDictionary) {
                    if (c == '[') {
                        ImageDictionary.Open('[');
                    } else if (c == ']' || c == '>') {
                        ImageDictionary.Close(static_cast<char>(c));
                    } else {
                        ImageDictionary.Stray();
                    }
                }
                break; // ) > [ ] { } carry no name
            }
            break;
        case TState::Word: {
            // Numbers and operators make most of a content stream: the word's rest at once.
            size_t end = i;
            while (end < length && PdfCharClasses[data[end]] == TPdfChar::Regular) {
                if (WordLength < sizeof Word) {
                    Word[WordLength] = static_cast<char>(data[end]);
                }
                ++WordLength;
                ++end;
            }
            i = end;
            if (i < length) {
                EndWord(data[i]);
            }
            continue; // the delimiter is read again in the new state
        }
        case TState::Name:
            if (PdfCharClasses[c] != TPdfChar::Regular) {
                EndName();
                continue;
            }
            if (c == '#') {
                State = TState::NameHex;
                HexDigits = 0;
                HexValue = 0;
            } else if (Token.size() < MaxContentNameLength) {
                Token.push_back(static_cast<char>(c));
            } else {
                Doubt = true;
            }
            break;
        case TState::NameHex: {
            int digit = HexDigit(c);
            if (digit < 0) {
                Doubt = true; // a # without two hex digits: read as qpdf may not
                State = TState::Name;
                continue;
            }
            HexValue = HexValue * 16 + digit;
            if (++HexDigits == 2) {
                if (HexValue == 0) {
                    Doubt = true;
                }
                if (Token.size() < MaxContentNameLength) {
                    Token.push_back(static_cast<char>(HexValue));
                }
                State = TState::Name;
            }
            break;
        }
        case TState::String:
            // Up to the next byte that matters, at once.
            while (c != '\\' && c != '(' && c != ')' && ++i < length) {
                c = data[i];
            }
            if (i == length) {
                continue;
            }
            if (c == '\\') {
                State = TState::StringEscape;
            } else if (c == '(') {
                ++Depth;
            } else if (--Depth == 0) {
                State = TState::Space;
                if (InImageDictionary) {
                    ImageDictionary.String();
                }
            }
            break;
        case TState::StringEscape:
            State = TState::String;
            break;
        case TState::Less:
            if (c == '<') {
                State = TState::Space; // a dictionary begins
                if (InImageDictionary) {
                    ImageDictionary.Open('<');
                }
                break;
            }
            State = TState::Hex;
            continue;
        case TState::Hex:
            if (c == '>') {
                State = TState::Space;
                if (InImageDictionary) {
                    ImageDictionary.String();
                }
            } else if (HexDigit(c) < 0 && !IsPdfSpace(c)) {
                Doubt = true; // a broken hex string: where it ends is a guess
            }
            break;
        case TState::Comment:
            if (c == '\r' || c == '\n') {
                State = TState::Space;
            }
            break;
        case TState::Image:
            i = ImageBytes(data, i, length);
            continue;
        }
        ++i;
    }
}

void TContentScanner::EndWord(int next) {
    State = TState::Space;
    if (InImageDictionary) {
        ImageWord();
    } else if (WordLength == 1 && Word[0] == 'q') {
        ++Result.UnclosedSaves;
    } else if (WordLength == 1 && Word[0] == 'Q') {
        if (Result.UnclosedSaves > 0) {
            --Result.UnclosedSaves;
        } else {
            ++Result.UnmatchedRestores;
        }
    } else if (WordLength == 2 && Word[0] == 'B' && Word[1] == 'I') {
        InImageDictionary = true;
        ImageDictionary.Begin();
    } else if (WordLength == 2 && Word[0] == 'I' && Word[1] == 'D' && next >= 0 &&
               !IsPdfSpace(static_cast<unsigned char>(next))) {
        // A bare ID: poppler skips the byte after it, MuPDF reads it.
        Doubt = true;
    }
}

void TContentScanner::ImageWord() {
    // A word longer than the buffer is none that matters here, and no number that reads.
    std::string_view word(Word, WordLength <= sizeof Word ? WordLength : 0);
    if (word == "ID" && ImageDictionary.AtKey()) {
        BeginImage();
    } else if (word == "ID") {
        ImageDictionary.Stray(); // ID where a value is due: poppler takes it for one
    } else {
        ImageDictionary.Word(word);
    }
}

void TContentScanner::BeginImage() {
    InImageDictionary = false;
    State = TState::Image;
    Phase = TImagePhase::First;
    ImageAt = 0;
    AfterE = false;
    AfterTilde = false;
    AwaitingWhite = false;
    if (!ImageDictionary.Extent(Extent)) {
        Doubt = true;
        Extent = TImageExtent();
    }
}

size_t TContentScanner::ImageBytes(const unsigned char* data, size_t i, size_t length) {
    while (i < length) {
        unsigned char c = data[i];
        switch (Phase) {
        case TImagePhase::First:
            Phase = c == '\r' ? TImagePhase::AfterCr : TImagePhase::Data;
            ++i;
            continue;
        case TImagePhase::AfterCr:
            // poppler reads the LF as data, MuPDF as white space: one byte more, perhaps.
            if (c == '\n' && Extent.Most != TImageExtent::NotKnown) {
                ++Extent.Most;
            }
            Phase = TImagePhase::Data;
            continue;
        case TImagePhase::Tail:
            if (!IsPdfSpace(c)) {
                Doubt = true;
                State = TState::Space;
                return i;
            }
            ++i;
            continue;
        case TImagePhase::Data:
            break;
        }
        if (ImageAt < Extent.Least) {
            // Data that every renderer reads, at once.
            uint64_t skip = std::min<uint64_t>(length - i, Extent.Least - ImageAt);
            ImageAt += skip;
            i += static_cast<size_t>(skip);
            AfterE = false;
            continue;
        }
        if (AwaitingWhite) {
            // Both end the image at this EI when MuPDF does: before white space, "/" or "<".
            if (c > 32 && c != '/' && c != '<') {
                Doubt = true; // poppler ends it here, MuPDF reads on
            }
            State = TState::Space;
            return i;
        }
        if (AfterE && c == 'I') {
            // An EI whose E is at ImageAt - 1: within the data a renderer may still be reading,
            // or past all of it.
            if (ImageAt - 1 < Extent.Most) {
                Phase = TImagePhase::Tail;
            } else {
                AwaitingWhite = true;
            }
            AfterE = false;
            ++ImageAt;
            ++i;
            continue;
        }
        if (Extent.Most == TImageExtent::NotKnown &&
            ((Extent.Marker == TImageExtent::TMarker::Hex && c == '>') ||
             (Extent.Marker == TImageExtent::TMarker::Ascii85 && AfterTilde && c == '>'))) {
            Extent.Most = ImageAt + 1; // the filter reads no further
        }
        AfterTilde = c == '~';
        AfterE = c == 'E';
        ++ImageAt;
        ++i;
    }
    return i;
}

void TContentScanner::EndName() {
    State = TState::Space;
    if (Result.Names.size() < MaxContentNames) {
        Result.Names.insert(Token);
    } else if (Result.Names.count(Token) == 0) {
        Doubt = true;
    }
    if (InImageDictionary) {
        ImageDictionary.Name(Token);
    }
}

void TContentScanner::finish() {
    switch (State) {
    case TState::Word:
        EndWord(-1);
        if (State == TState::Image) {
            Doubt = true; // ID at the very end: no image data
        }
        break;
    case TState::Name:
        EndName();
        break;
    case TState::Image:
        // Known when the data ended at an EI (then the end of the content) or only white space
        // followed the EI that some renderer ends it at.
        if (!(Phase == TImagePhase::Tail || (Phase == TImagePhase::Data && AwaitingWhite))) {
            Doubt = true;
        }
        break;
    case TState::NameHex:
    case TState::String:
    case TState::StringEscape:
    case TState::Hex:
        Doubt = true;
        break;
    case TState::Space:
    case TState::Less:
    case TState::Comment:
        break;
    }
    State = TState::Space;
    Finished = true;
}

TContentUse TContentScanner::Use() const {
    TContentUse use = Result;
    use.Known = Finished && !Exceeded && !Doubt;
    return use;
}

} // namespace quorvix
