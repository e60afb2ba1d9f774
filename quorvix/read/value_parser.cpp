#include "quorvix/read/value_parser.h"

#include "quorvix/pdf/pdf_syntax.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

class TParser {
public:
    TParser(const unsigned char* text, size_t end) : Text(text), End(end) {}

    bool Skip(size_t& at) const { return SkipPdfSpace(Text, End, at); }

    // Reads the value at `at` (not white space) and moves `at` past it.
    bool Value(size_t& at, TValue& out, int depth, bool references) {
        switch (Text[at]) {
        case '/': {
            std::string name;
            if (!Name(at, name)) {
                return false;
            }
            out = TValue::Name(std::move(name));
            return true;
        }
        case '(':
            return LiteralString(at, out);
        case '<':
            if (at + 1 < End && Text[at + 1] == '<') {
                return depth < MaxValueDepth && Dictionary(at, out, depth + 1);
            }
            return HexString(at, out);
        case '[':
            return depth < MaxValueDepth && Array(at, out, depth + 1);
        case 't':
            return Keyword(at, "true", out, TValue::Boolean(true));
        case 'f':
            return Keyword(at, "false", out, TValue::Boolean(false));
        case 'n':
            return Keyword(at, "null", out, TValue());
        default:
            break;
        }
        TNumberToken number;
        if (!Number(at, number)) {
            return false;
        }
        if (number.Real) {
            // An integer past 64 bits keeps its digits, with a point that makes every reader
            // take it for the real it is.
            out = TValue::Real(std::string(reinterpret_cast<const char*>(Text) + number.Start,
                                           number.Stop - number.Start) +
                               (number.Overflowed ? "." : ""));
            at = number.Stop;
            return true;
        }
        at = number.Stop;
        if (references) {
            int state = Reference(number, at, out);
            if (state != 0) {
                return state > 0;
            }
        }
        out = TValue::Integer(number.Value);
        return true;
    }

private:
    bool TokenEnds(size_t at) const { return at == End || EndsPdfToken(Text[at]); }

    bool Keyword(size_t& at, const char* word, TValue& out, TValue made) const {
        if (!IsWordAt(std::string_view(reinterpret_cast<const char*>(Text), End), at, word)) {
            return false;
        }
        const size_t p = at + std::strlen(word);
        out = std::move(made);
        at = p;
        return true;
    }

    bool Number(size_t at, TNumberToken& number) const {
        return ReadNumberToken(Text, End, at, number);
    }

    // After the integer `number`, ending at `at`: reads "G R" into a reference and moves `at`
    // past the "R". Returns 1 for a reference, 0 when no "G R" follows (the integer stands
    // alone), -1 for "G R" that makes no sound reference (object 0, a sign, out of range).
    int Reference(const TNumberToken& number, size_t& at, TValue& out) const {
        size_t p = at;
        if (!Skip(p) || !IsPdfDigit(Text[p])) {
            return 0;
        }
        const size_t r = PlaceOfReferenceR(Text, End, p);
        TNumberToken generation;
        if (r == 0 || !Number(p, generation) || generation.Real) {
            return 0;
        }
        p = r; // after the generation and white space
        if (number.Signed || number.Value <= 0 || number.Value > INT32_MAX ||
            generation.Value > INT32_MAX) {
            return -1;
        }
        out = TValue::Reference(
            TRef{static_cast<int32_t>(number.Value), static_cast<int32_t>(generation.Value)});
        at = p + 1;
        return 1;
    }

    bool Name(size_t& at, std::string& name) const { return ReadNameToken(Text, End, at, name); }

    bool LiteralString(size_t& at, TValue& out) const {
        std::string bytes;
        if (!ReadLiteralString(Text, End, at, bytes)) {
            return false;
        }
        out = TValue::String(std::move(bytes));
        return true;
    }

    bool HexString(size_t& at, TValue& out) const {
        std::string bytes;
        if (!ReadHexString(Text, End, at, bytes)) {
            return false;
        }
        out = TValue::String(std::move(bytes));
        return true;
    }

    bool Array(size_t& at, TValue& out, int depth) {
        TArray items;
        size_t p = at + 1;
        // Skip is false at the end of the data, so an array without its "]" is refused.
        while (Skip(p)) {
            if (Text[p] == ']') {
                out = TValue::Array(std::move(items));
                at = p + 1;
                return true;
            }
            TValue item;
            if (!Value(p, item, depth, true)) {
                return false;
            }
            items.push_back(std::move(item));
        }
        return false;
    }

    bool Dictionary(size_t& at, TValue& out, int depth) {
        TDictionary items;
        // The keys of the values left out, found as fast as the others; made at the first.
        std::unique_ptr<TDictionary> nullKeys;
        size_t p = at + 2;
        while (Skip(p)) {
            if (Text[p] == '>') {
                if (p + 1 == End || Text[p + 1] != '>') {
                    return false;
                }
                out = TValue::Dictionary(std::move(items));
                at = p + 2;
                return true;
            }
            std::string key;
            if (Text[p] != '/' || !Name(p, key) || !Skip(p) || Text[p] == '>') {
                return false; // not a name, or a key without a value
            }
            TValue value;
            if (!Value(p, value, depth, true) || items.Has(key) ||
                (nullKeys != nullptr && nullKeys->Has(key))) {
                return false;
            }
            // A null value is the same as no entry at all.
            if (!value.IsNull()) {
                items.Append(std::move(key), std::move(value));
                continue;
            }
            if (nullKeys == nullptr) {
                nullKeys = std::make_unique<TDictionary>();
            }
            nullKeys->Append(std::move(key), TValue());
        }
        return false;
    }

    const unsigned char* Text;
    size_t End;
};

} // namespace

bool ParseValue(const unsigned char* text, size_t end, size_t& at, TValue& value,
                bool topReference) {
    TParser parser(text, end);
    // The tests run in this order so that no byte is read through a null `text` or past `end`.
    return text != nullptr && at <= end && parser.Skip(at) &&
           parser.Value(at, value, 0, topReference);
}

} // namespace quorvix
