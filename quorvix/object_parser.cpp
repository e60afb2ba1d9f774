#include "quorvix/object_parser.h"

#include "quorvix/pdf_syntax.h"

#include <climits>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

constexpr int MaxDepth = 100;

// White space between tokens. qpdf also skips a vertical tab, which PDF does not know: that byte
// is left to qpdf.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The bytes that end a name, number or keyword in qpdf's tokenizer.
bool IsDelimiter(unsigned char c) {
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

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A number token as qpdf's tokenizer reads it.
struct TNumber {
    bool Real = false;
    bool Signed = false;
    int64_t Value = 0; // integers only
    size_t Start = 0;
    size_t Stop = 0; // first byte after the token
};

class TParser {
public:
    TParser(const unsigned char* text, size_t end, QPDF& context, const std::string& description)
        : Text(text), End(end), Context(context), Description(description) {}

    // Skips white space and comments from `at`; returns false when the text ends first.
    bool SkipSpace(size_t& at) const {
        while (at < End) {
            unsigned char c = Text[at];
            if (IsSpace(c)) {
                ++at;
            } else if (c == '%') {
                while (at < End && Text[at] != '\r' && Text[at] != '\n') {
                    ++at;
                }
            } else {
                return true;
            }
        }
        return false;
    }

    // Reads the object at `at` (not white space) and moves `at` past it. References are read only
    // inside arrays and dictionaries, as qpdf does.
    bool Object(size_t& at, QPDFObjectHandle& out, int depth, bool inContainer) {
        switch (Text[at]) {
        case '/': {
            std::string name;
            if (!Name(at, name)) {
                return false;
            }
            out = Described(QPDFObjectHandle::newName(name));
            return true;
        }
        case '(':
            return LiteralString(at, out);
        case '<':
            if (at + 1 < End && Text[at + 1] == '<') {
                return depth < MaxDepth && Dictionary(at, out, depth + 1);
            }
            return HexString(at, out);
        case '[':
            return depth < MaxDepth && Array(at, out, depth + 1);
        case 't':
            return Keyword(at, "true", out, [] { return QPDFObjectHandle::newBool(true); });
        case 'f':
            return Keyword(at, "false", out, [] { return QPDFObjectHandle::newBool(false); });
        case 'n':
            return Keyword(at, "null", out, [] { return QPDFObjectHandle::newNull(); });
        default:
            break;
        }
        TNumber number;
        if (!Number(at, number)) {
            return false;
        }
        if (number.Real) {
            out = Described(QPDFObjectHandle::newReal(std::string(
                reinterpret_cast<const char*>(Text) + number.Start, number.Stop - number.Start)));
            at = number.Stop;
        } else if (!(inContainer && Reference(number, at, out))) {
            out = Described(QPDFObjectHandle::newInteger(number.Value));
            at = number.Stop;
        }
        return true;
    }

private:
    QPDFObjectHandle Described(QPDFObjectHandle object) {
        object.setObjectDescription(&Context, Description);
        return object;
    }

    bool TokenEnds(size_t at) const { return at == End || IsDelimiter(Text[at]); }

    template <typename TMake>
    bool Keyword(size_t& at, const char* word, QPDFObjectHandle& out, TMake make) {
        size_t p = at;
        for (; *word != '\0'; ++word, ++p) {
            if (p == End || Text[p] != static_cast<unsigned char>(*word)) {
                return false;
            }
        }
        if (!TokenEnds(p)) {
            return false;
        }
        out = Described(make());
        at = p;
        return true;
    }

    // Reads a number token at `at`; false when the token is not one (qpdf takes it for a word).
    bool Number(size_t at, TNumber& number) const {
        number.Start = at;
        size_t p = at;
        if (Text[p] == '+' || Text[p] == '-') {
            number.Signed = true;
            ++p;
        }
        bool negative = Text[at] == '-';
        uint64_t magnitude = 0;
        bool overflow = false;
        size_t digits = p;
        while (p < End && IsDigit(Text[p])) {
            const auto digit = static_cast<uint64_t>(Text[p] - '0');
            // Checked before the step, which could wrap past 2^64 back into the range.
            overflow = overflow || magnitude > (static_cast<uint64_t>(INT64_MAX) - digit) / 10;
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
                return false; // ".", "+." and the like are words
            }
            number.Real = true;
        } else if (!wholeDigits) {
            return false;
        }
        if (!TokenEnds(p) || (overflow && !number.Real)) {
            return false; // a word, or an integer qpdf cannot convert
        }
        number.Stop = p;
        if (!number.Real) {
            number.Value =
                negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        }
        return true;
    }

    // Reads "G R" after the integer `number` into a reference when they follow it, and moves
    // `at` past the "R". Anything that is not plainly a reference is left to be read as it is: a
    // stray "R" makes the parse give up later.
    bool Reference(const TNumber& number, size_t& at, QPDFObjectHandle& out) {
        if (number.Signed || number.Value <= 0 || number.Value > INT_MAX) {
            return false;
        }
        size_t p = number.Stop;
        if (!SkipSpace(p) || !IsDigit(Text[p])) {
            return false;
        }
        TNumber generation;
        if (!Number(p, generation) || generation.Real || generation.Value > INT_MAX) {
            return false;
        }
        p = generation.Stop;
        if (!SkipSpace(p) || Text[p] != 'R' || !TokenEnds(p + 1)) {
            return false;
        }
        out = Context.getObject(static_cast<int>(number.Value), static_cast<int>(generation.Value));
        at = p + 1;
        return true;
    }

    bool Name(size_t& at, std::string& name) const {
        size_t p = at + 1;
        size_t stop = p;
        while (stop < End && !IsDelimiter(Text[stop])) {
            ++stop;
        }
        name.reserve(stop - at);
        name.push_back('/');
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

    bool LiteralString(size_t& at, QPDFObjectHandle& out) {
        std::string value;
        size_t p = at + 1;
        int depth = 1;
        // A line end is kept as one LF: CR, LF and CR LF alike. After a backslash it is dropped.
        auto skipLfAfterCr = [&] {
            if (p < End && Text[p] == '\n') {
                ++p;
            }
        };
        while (p < End) {
            unsigned char c = Text[p++];
            if (c == ')') {
                if (--depth == 0) {
                    out = Described(QPDFObjectHandle::newString(value));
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

    bool HexString(size_t& at, QPDFObjectHandle& out) {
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
                out = Described(QPDFObjectHandle::newString(value));
                at = p;
                return true;
            } else if (!IsSpace(c)) {
                return false;
            }
        }
        return false;
    }

    bool Array(size_t& at, QPDFObjectHandle& out, int depth) {
        // The items are gathered on one stack kept from parse to parse: an array knows its size
        // only at its end.
        static thread_local std::vector<QPDFObjectHandle> stack;
        size_t mark = stack.size();
        struct TUnwind {
            std::vector<QPDFObjectHandle>& Stack;
            size_t Mark;
            ~TUnwind() { Stack.resize(Mark); }
        } unwind{stack, mark};
        size_t p = at + 1;
        while (SkipSpace(p)) {
            if (Text[p] == ']') {
                out = Described(QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(
                    stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end())));
                at = p + 1;
                return true;
            }
            QPDFObjectHandle item; // not read into the stack: a nested array may move it
            if (!Object(p, item, depth, true)) {
                return false;
            }
            stack.push_back(std::move(item));
        }
        return false;
    }

    bool Dictionary(size_t& at, QPDFObjectHandle& out, int depth) {
        std::map<std::string, QPDFObjectHandle> items;
        size_t p = at + 2;
        while (SkipSpace(p)) {
            if (Text[p] == '>') {
                if (p + 1 == End || Text[p + 1] != '>') {
                    return false;
                }
                out = Described(QPDFObjectHandle::newDictionary(items));
                at = p + 2;
                return true;
            }
            std::string key;
            if (Text[p] != '/' || !Name(p, key) || !SkipSpace(p) || Text[p] == '>') {
                return false; // not a name, or a key without a value
            }
            QPDFObjectHandle value;
            if (!Object(p, value, depth, true)) {
                return false;
            }
            // qpdf keeps a null value without its owner. (Asking isNull of a reference would
            // resolve it.)
            if (!value.isIndirect() && value.isNull()) {
                value = QPDFObjectHandle::newNull();
            }
            if (!items.emplace(std::move(key), std::move(value)).second) {
                return false;
            }
        }
        return false;
    }

    const unsigned char* Text;
    size_t End;
    QPDF& Context;
    const std::string& Description;
};

} // namespace

bool ParseObject(const unsigned char* text, size_t end, size_t at, QPDF& context,
                 const std::string& description, QPDFObjectHandle& result, size_t* objectEnd) {
    TParser parser(text, end, context, description);
    QPDFObjectHandle object;
    if (text == nullptr || at > end || !parser.SkipSpace(at) ||
        !parser.Object(at, object, 0, false)) {
        return false;
    }
    result = std::move(object);
    if (objectEnd != nullptr) {
        *objectEnd = at;
    }
    return true;
}

} // namespace quorvix
