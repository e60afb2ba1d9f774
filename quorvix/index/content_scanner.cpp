/*
 * Reads a content stream just closely enough to collect the names in it and the balance of its q
 * and Q operators, stepping over strings, comments and inline image data. The state machine lives
 * in members, so a token may be split between two calls of write. finish must follow the last
 * write: it closes a token still open and decides whether the stream ended cleanly. Anything that
 * could be read in more than one way sets a doubt flag, and Use then reports the result as not
 * known. AppendUse joins the results of streams that are drawn one after another.
 */
#include "quorvix/index/content_scanner.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"

#include <algorithm>
#include <stdexcept>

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

void TContentScanner::write(unsigned char const* data, size_t length) {
    // Seen never passes Limit, so the subtraction cannot wrap, whereas adding length to Seen
    // might. Once exceeded, every later call throws as well.
    if (Exceeded || length > Limit - Seen) {
        Exceeded = true;
        throw std::length_error("content stream too long to scan");
    }
    Seen += length;
    size_t i = 0;
    while (i < length) {
        unsigned char c = data[i];
        // In this switch `break` consumes the byte, while `continue` leaves `i` alone so that the
        // same byte is read again in the new state.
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
                    // The slash is stored as part of the name.
                    Token.assign(1, '/');
                }
                break; // ) > [ ] { } carry no name
            }
            break;
        case TState::Word: {
            // Numbers and operators make most of a content stream: the word's rest at once.
            size_t end = i;
            while (end < length && PdfCharClasses[data[end]] == TPdfChar::Regular) {
                // WordLength goes on counting past the buffer, so a long word cannot pass for a
                // one- or two-letter operator.
                if (WordLength < sizeof Word) {
                    Word[WordLength] = static_cast<char>(data[end]);
                }
                ++WordLength;
                ++end;
            }
            i = end;
            // A word that reaches the end of this block may go on in the next one, so it stays
            // open.
            if (i < length) {
                EndWord();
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
            // Two digits make one byte: in /A#42 the value is 4 * 16 + 2 = 66, and the name
            // becomes /AB.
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
            }
            break;
        // Skipping one byte is enough even for an octal escape, since the digits left over are
        // ordinary string bytes.
        case TState::StringEscape:
            State = TState::String;
            break;
        // The second byte tells a dictionary from a hex string. It needs a state of its own
        // because it may arrive with the next block.
        case TState::Less:
            if (c == '<') {
                State = TState::Space; // a dictionary begins
                break;
            }
            State = TState::Hex;
            continue;
        case TState::Hex:
            if (c == '>') {
                State = TState::Space;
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
            // The data ends at the first EI with white space on both sides.
            if (ImageMatch == 3 && IsPdfSpace(c)) {
                State = TState::Space;
            } else if (ImageMatch == 1 && c == 'E') {
                ImageMatch = 2;
            } else if (ImageMatch == 2 && c == 'I') {
                ImageMatch = 3;
            } else {
                ImageMatch = IsPdfSpace(c) ? 1 : 0;
            }
            break;
        }
        ++i;
    }
}

void TContentScanner::EndWord() {
    // Set before the tests, because ID replaces it with the image state.
    State = TState::Space;
    if (WordLength == 1 && Word[0] == 'q') {
        ++Result.UnclosedSaves;
    } else if (WordLength == 1 && Word[0] == 'Q') {
        // A Q with no open q is counted apart, as it would close a save made before this stream.
        // "Q q q Q" leaves 1 unmatched restore and 1 unclosed save.
        if (Result.UnclosedSaves > 0) {
            --Result.UnclosedSaves;
        } else {
            ++Result.UnmatchedRestores;
        }
    } else if (WordLength == 2 && Word[0] == 'I' && Word[1] == 'D') {
        State = TState::Image;
        ImageMatch = 0;
    }
}

void TContentScanner::EndName() {
    State = TState::Space;
    // When the set is full, a name it already holds does no harm; only a new one makes the result
    // incomplete.
    if (Result.Names.size() < MaxContentNames) {
        Result.Names.insert(Token);
    } else if (Result.Names.count(Token) == 0) {
        Doubt = true;
    }
}

void TContentScanner::finish() {
    switch (State) {
    case TState::Word:
        EndWord();
        // EndWord may just have changed the state, so it is looked at again here.
        if (State == TState::Image) {
            Doubt = true; // ID at the very end: no image data
        }
        break;
    case TState::Name:
        EndName();
        break;
    case TState::Image:
        // An EI as the very last bytes is accepted, the end of the stream standing in for the
        // white space after it.
        if (ImageMatch != 3) {
            Doubt = true;
        }
        break;
    case TState::NameHex:
    case TState::String:
    case TState::StringEscape:
    case TState::Hex:
        // The stream stops inside a token, so what came before it may have been misread.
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
    // Before finish this is false. Names and counts are handed over either way, so callers must
    // look at Known first.
    use.Known = Finished && !Exceeded && !Doubt;
    return use;
}

} // namespace quorvix
