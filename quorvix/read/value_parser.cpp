#include "quorvix/read/value_parser.h"

#include "quorvix/pdf_syntax.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A number token.
struct TNumber {
    bool Real = false;
    bool Signed = false;
    int64_t Value = 0; // integers only
    size_t Start = 0;
    size_t Stop = 0; // first byte after the token
};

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
        TNumber number;
        if (!Number(at, number)) {
            return false;
        }
        if (number.Real) {
            out = TValue::Real(std::string(reinterpret_cast<const char*>(Text) + number.Start,
                                           number.Stop - number.Start));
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
    bool TokenEnds(size_t at) const { return at == End || IsPdfDelimiter(Text[at]); }

    bool Keyword(size_t& at, const char* word, TValue& out, TValue made) const {
        size_t p = at;
        for (; *word != '\0'; ++word, ++p) {
            if (p == End || Text[p] != static_cast<unsigned char>(*word)) {
                return false;
            }
        }
        if (!TokenEnds(p)) {
            return false;
        }
        out = std::move(made);
        at = p;
        return true;
    }

    // Reads a number token at `at`; false when the token is none, or an integer out of range.
    bool Number(size_t at, TNumber& number) const {
        number.Start = at;
        size_t p = at;
        if (Text[p] == '+' || Text[p] == '-') {
            number.Signed = true;
            ++p;
        }
        bool negative = Text[at] == '-';
        // INT64_MIN has a magnitude one past INT64_MAX.
        const uint64_t most = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
        uint64_t magnitude = 0;
        bool overflow = false;
        size_t digits = p;
        while (p < End && IsDigit(Text[p])) {
            const auto digit = static_cast<uint64_t>(Text[p] - '0');
            // Checked before the step, which could wrap past 2^64 back into the range.
            overflow = overflow || magnitude > (most - digit) / 10;
            if (!overflow) {
                magnitude = magnitude * 10 + digit;
            }
            ++p;
        }
        bool wholeDigits = p > digits;
        if (p < End && Text[p] == '.') {
            ++p;
            size_t fraction = p;
            while (p < End && IsDigit(Text[p])) {
                ++p;
            }
            if (!wholeDigits && p == fraction) {
                return false; // ".", "+." and the like
            }
            number.Real = true;
        } else if (!wholeDigits) {
            return false;
        }
        if (!TokenEnds(p) || (overflow && !number.Real)) {
            return false;
        }
        number.Stop = p;
        if (!number.Real) {
            number.Value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
        }
        return true;
    }

    // After the integer `number`, ending at `at`: reads "G R" into a reference and moves `at`
    // past the "R". Returns 1 for a reference, 0 when no "G R" follows (the integer stands
    // alone), -1 for "G R" that makes no sound reference (object 0, a sign, out of range).
    int Reference(const TNumber& number, size_t& at, TValue& out) const {
        size_t p = at;
        if (!Skip(p) || !IsDigit(Text[p])) {
            return 0;
        }
        TNumber generation;
        if (!Number(p, generation) || generation.Real) {
            return 0;
        }
        p = generation.Stop;
        if (!Skip(p) || Text[p] != 'R' || !TokenEnds(p + 1)) {
            return 0;
        }
        if (number.Signed || number.Value <= 0 || number.Value > INT32_MAX ||
            generation.Value > INT32_MAX) {
            return -1;
        }
        out = TValue::Reference(
            TRef{static_cast<int32_t>(number.Value), static_cast<int32_t>(generation.Value)});
        at = p + 1;
        return 1;
    }

    bool Name(size_t& at, std::string& name) const {
        size_t p = at + 1;
        size_t stop = p;
        while (stop < End && !IsPdfDelimiter(Text[stop])) {
            ++stop;
        }
        name.reserve(stop - p);
        while (p < stop) {
            unsigned char c = Text[p];
            if (c == '#') {
                int high = p + 1 < stop ? HexDigit(Text[p + 1]) : -1;
                int low = p + 2 < stop ? HexDigit(Text[p + 2]) : -1;
                if (high < 0 || low < 0 || (high == 0 && low == 0)) {
                    return false;
                }
                name.push_back(static_cast<char>(high * 16 + low));
                p += 3;
            } else {
                name.push_back(static_cast<char>(c));
                ++p;
            }
        }
        at = stop;
        return true;
    }

    bool LiteralString(size_t& at, TValue& out) const {
        std::string value;
        size_t p = at + 1;
        int depth = 1;
        // A line end is read as one LF: CR, LF and CR LF alike. After a backslash it is dropped.
        auto skipLfAfterCr = [&] {
            if (p < End && Text[p] == '\n') {
                ++p;
            }
        };
        while (p < End) {
            unsigned char c = Text[p++];
            if (c == ')') {
                if (--depth == 0) {
                    out = TValue::String(std::move(value));
                    at = p;
                    return true;
                }
                value.push_back(')');
            } else if (c == '(') {
                ++depth;
                value.push_back('(');
            } else if (c == '\r') {
                value.push_back('\n');
                skipLfAfterCr();
            } else if (c != '\\') {
                value.push_back(static_cast<char>(c));
            } else if (p == End) {
                return false;
            } else {
                c = Text[p++];
                switch (c) {
                case 'n':
                    value.push_back('\n');
                    break;
                case 'r':
                    value.push_back('\r');
                    break;
                case 't':
                    value.push_back('\t');
                    break;
                case 'b':
                    value.push_back('\b');
                    break;
                case 'f':
                    value.push_back('\f');
                    break;
                case '\n':
                    break;
                case '\r':
                    skipLfAfterCr();
                    break;
                default:
                    if (c >= '0' && c <= '7') {
                        int code = c - '0';
                        for (int digits = 1;
                             digits < 3 && p < End && Text[p] >= '0' && Text[p] <= '7'; ++digits) {
                            code = code * 8 + (Text[p++] - '0');
                        }
                        value.push_back(static_cast<char>(code & 0xff));
                    } else {
                        value.push_back(static_cast<char>(c)); // "\(", "\)", "\\" and any other
                    }
                    break;
                }
            }
        }
        return false;
    }

    bool HexString(size_t& at, TValue& out) const {
        std::string value;
        size_t p = at + 1;
        int high = -1;
        while (p < End) {
            unsigned char c = Text[p++];
            int digit = HexDigit(c);
            if (digit >= 0) {
                if (high < 0) {
                    high = digit;
                } else {
                    value.push_back(static_cast<char>(high * 16 + digit));
                    high = -1;
                }
            } else if (c == '>') {
                if (high >= 0) {
                    value.push_back(static_cast<char>(high * 16));
                }
                out = TValue::String(std::move(value));
                at = p;
                return true;
            } else if (!IsPdfSpace(c)) {
                return false;
            }
        }
        return false;
    }

    bool Array(size_t& at, TValue& out, int depth) {
        TArray items;
        size_t p = at + 1;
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

    // True when `key` is not yet in the dictionary being read.
    static bool FirstTime(const std::string& key, const TDictionary& items,
                          const std::vector<std::string>& nullKeys,
                          std::unordered_set<std::string>& manyKeys) {
        constexpr size_t FewKeys = 32; // looked through one by one
        if (std::find(nullKeys.begin(), nullKeys.end(), key) != nullKeys.end()) {
            return false;
        }
        if (items.Size() < FewKeys) {
            return !items.Has(key);
        }
        if (manyKeys.empty()) {
            for (const auto& entry : items) {
                manyKeys.insert(entry.first);
            }
        }
        return manyKeys.insert(key).second;
    }

    bool Dictionary(size_t& at, TValue& out, int depth) {
        TDictionary items;
        std::vector<std::string> nullKeys;        // of the values left out
        std::unordered_set<std::string> manyKeys; // every key, once there are many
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
            if (!Value(p, value, depth, true) || !FirstTime(key, items, nullKeys, manyKeys)) {
                return false;
            }
            // A null value is the same as no entry at all.
            if (value.IsNull()) {
                nullKeys.push_back(std::move(key));
            } else {
                items.Entries.emplace_back(std::move(key), std::move(value));
            }
        }
        return false;
    }

    const unsigned char* Text;
    size_t End;
};

} // namespace

bool IsPdfDelimiter(unsigned char c) {
    switch (c) {
    case ' ':
    case '\n':
    case '\r':
    case '\t':
    case '\f':
    case '\v':
    case '\0':
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

bool SkipPdfSpace(const unsigned char* text, size_t end, size_t& at) {
    while (at < end) {
        unsigned char c = text[at];
        if (IsPdfSpace(c)) {
            ++at;
        } else if (c == '%') {
            while (at < end && text[at] != '\r' && text[at] != '\n') {
                ++at;
            }
        } else {
            return true;
        }
    }
    return false;
}

bool ParseValue(const unsigned char* text, size_t end, size_t& at, TValue& value,
                bool topReference) {
    TParser parser(text, end);
    return text != nullptr && at <= end && parser.Skip(at) &&
           parser.Value(at, value, 0, topReference);
}

} // namespace quorvix
