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

class TParser {
public:
    TParser(const unsigned char* text, size_t end, QPDF& context, const std::string& description)
        : Text(text), End(end), Context(context), Description(description) {}

    // Skips white space and comments from `at`; returns false when the text ends first. (qpdf
    // also skips a vertical tab, which PDF does not know: that byte is left to qpdf.)
    bool SkipSpace(size_t& at) const { return SkipPdfSpace(Text, End, at); }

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
        TNumberToken number;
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

    bool TokenEnds(size_t at) const { return at == End || IsPdfDelimiter(Text[at]); }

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
    bool Number(size_t at, TNumberToken& number) const {
        return ReadNumberToken(Text, End, at, number);
    }

    // Reads "G R" after the integer `number` into a reference when they follow it, and moves
    // `at` past the "R". Anything that is not plainly a reference is left to be read as it is: a
    // stray "R" makes the parse give up later.
    bool Reference(const TNumberToken& number, size_t& at, QPDFObjectHandle& out) {
        if (number.Signed || number.Value <= 0 || number.Value > INT_MAX) {
            return false;
        }
        size_t p = number.Stop;
        if (!SkipSpace(p) || !IsPdfDigit(Text[p])) {
            return false;
        }
        TNumberToken generation;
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
        name.push_back('/');
        return ReadNameToken(Text, End, at, name);
    }

    bool LiteralString(size_t& at, QPDFObjectHandle& out) {
        std::string value;
        if (!ReadLiteralString(Text, End, at, value)) {
            return false;
        }
        out = Described(QPDFObjectHandle::newString(value));
        return true;
    }

    bool HexString(size_t& at, QPDFObjectHandle& out) {
        std::string value;
        if (!ReadHexString(Text, End, at, value)) {
            return false;
        }
        out = Described(QPDFObjectHandle::newString(value));
        return true;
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
