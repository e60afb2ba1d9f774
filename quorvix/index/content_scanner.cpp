#include "quorvix/index/content_scanner.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace quorvix {

// The order of the arguments matters, because only a later Q can close an earlier q. With 2 open
// saves in `use`, and 1 open save and 3 unmatched restores in `next`, 2 pairs cancel, leaving 1
// open save and 1 restore more than before. An unknown part makes the whole unknown for good, and
// the other members are then no longer kept up to date.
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

void TContentScanner::Scan(std::string_view content) {
    if (Done) {
        throw std::logic_error("a content scanner scans one stream");
    }
    Done = true;
    if (content.size() > Limit) {
        Exceeded = true;
        return;
    }
    Seen = content.size();
    const auto* data = reinterpret_cast<const unsigned char*>(content.data());
    size_t end = content.size();
    size_t at = 0;
    while (at < end) {
        switch (PdfCharClasses[data[at]]) {
        case TPdfChar::White:
            ++at;
            break;
        case TPdfChar::Regular:
            at = ReadWord(data, at, end);
            break;
        case TPdfChar::Delimiter:
            at = ReadDelimited(data, at, end);
            break;
        }
    }
    EndContent();
}

size_t TContentScanner::ReadWord(const unsigned char* data, size_t at, size_t end) {
    // Numbers and operators make most of a content stream: the whole word at once.
    WordLength = 0;
    while (at < end && PdfCharClasses[data[at]] == TPdfChar::Regular) {
        if (WordLength < sizeof Word) {
            Word[WordLength] = static_cast<char>(data[at]);
        }
        ++WordLength;
        ++at;
    }
    EndWord(at < end ? data[at] : -1);
    if (InImage) {
        if (at == end) {
            Doubt = true; // ID at the very end: no image data
            InImage = false;
            return at;
        }
        at = ImageBytes(data, at, end);
    }
    return at;
}

size_t TContentScanner::ReadDelimited(const unsigned char* data, size_t at, size_t end) {
    unsigned char c = data[at++];
    if (c == '%') {
        while (at < end && data[at] != '\r' && data[at] != '\n') {
            ++at;
        }
        return at < end ? at + 1 : at;
    }
    if (c == '(') {
        return SkipString(data, at, end);
    }
    if (c == '/') {
        return ReadName(data, at, end);
    }
    if (c == '<') {
        if (at == end || data[at] != '<') {
            return at == end ? at : SkipHexString(data, at, end);
        }
        if (InImageDictionary) {
            ImageDictionary.Open('<'); // a dictionary begins
        }
        return at + 1;
    }
    if (InImageDictionary) {
        if (c == '[') {
            ImageDictionary.Open('[');
        } else if (c == ']' || c == '>') {
            ImageDictionary.Close(static_cast<char>(c));
        } else {
            ImageDictionary.Stray();
        }
    }
    return at; // ) > [ ] { } carry no name
}

size_t TContentScanner::ReadName(const unsigned char* data, size_t at, size_t end) {
    Token.assign(1, '/');
    while (at < end && PdfCharClasses[data[at]] == TPdfChar::Regular) {
        unsigned char c = data[at++];
        if (c != '#') {
            if (Token.size() < MaxContentNameLength) {
                Token.push_back(static_cast<char>(c));
            } else {
                Doubt = true;
            }
            continue;
        }
        int value = 0;
        int digits = 0;
        for (; digits < 2; ++digits, ++at) {
            if (at == end) {
                Doubt = true; // the content ends within "#xx"
                return at;
            }
            int digit = HexDigit(data[at]);
            if (digit < 0) {
                Doubt = true; // a # without two hex digits: read as qpdf may not
                break;        // the byte is read again, as the name's
            }
            value = value * 16 + digit;
        }
        if (digits == 2) {
            if (value == 0) {
                Doubt = true;
            }
            if (Token.size() < MaxContentNameLength) {
                Token.push_back(static_cast<char>(value));
            }
        }
    }
    EndName();
    return at;
}

size_t TContentScanner::SkipString(const unsigned char* data, size_t at, size_t end) {
    int depth = 1;
    while (at < end) {
        unsigned char c = data[at++];
        if (c == '\\') {
            ++at; // the escaped byte
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            if (InImageDictionary) {
                ImageDictionary.String();
            }
            return at;
        }
    }
    Doubt = true; // the content ends within the string
    return end;
}

size_t TContentScanner::SkipHexString(const unsigned char* data, size_t at, size_t end) {
    for (; at < end; ++at) {
        unsigned char c = data[at];
        if (c == '>') {
            if (InImageDictionary) {
                ImageDictionary.String();
            }
            return at + 1;
        }
        if (HexDigit(c) < 0 && !IsPdfSpace(c)) {
            Doubt = true; // a broken hex string: where it ends is a guess
        }
    }
    Doubt = true; // the content ends within the string
    return end;
}

void TContentScanner::EndWord(int next) {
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
    InImage = true;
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
                InImage = false;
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
            InImage = false;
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
    if (Result.Names.size() < MaxContentNames) {
        Result.Names.insert(Token);
    } else if (Result.Names.count(Token) == 0) {
        Doubt = true;
    }
    if (InImageDictionary) {
        ImageDictionary.Name(Token);
    }
}

void TContentScanner::EndContent() {
    // An image still read is known when its data ended at an EI (then the end of the content) or
    // only white space followed the EI that some renderer ends it at.
    if (InImage && !(Phase == TImagePhase::Tail || (Phase == TImagePhase::Data && AwaitingWhite))) {
        Doubt = true;
    }
    InImage = false;
}

TContentUse TContentScanner::Use() const {
    TContentUse use = Result;
    use.Known = Done && !Exceeded && !Doubt;
    return use;
}

} // namespace quorvix
