/*
 * Parses an XML text into a tree of elements in one forward pass and offers lookups by name on the
 * result. ParseXml runs a parser over the document whose one changing state is the read position;
 * the reading methods expect it at the start of their construct and leave it just behind. Element
 * and Content call each other, so nesting in the document becomes recursion, and a finished child
 * is moved into its parent. Syntax errors end in Fail, which throws, so no partial tree reaches
 * the caller.
 */
#include "core/xml_element.h"

#include <cstdint>

namespace tarn {

// An attribute that is missing and one that is present but empty look the same to the caller.
std::string TXmlElement::Attribute(const std::string& name) const {
    for (const auto& [key, value] : Attributes) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// The pointer refers into Children, so it lasts only until that vector changes or the element goes
// away. Deeper descendants are not searched.
const TXmlElement* TXmlElement::Child(const std::string& name) const {
    for (const TXmlElement& child : Children) {
        if (child.Name == name) {
            return &child;
        }
    }
    return nullptr;
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up are accepted undecoded, which lets multi-byte UTF-8 characters into names.
bool IsNameChar(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
}

// Each byte after the first carries six bits of the code. For 0xFC the two-byte branch writes 0xC0
// | 3 = 0xC3 and 0x80 | 0x3C = 0xBC. The range of the code is not checked here; Reference does
// that before calling.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class TXmlParser {
public:
    explicit TXmlParser(const std::string& document) : Text(document) {}

    TXmlElement Document() {
        // If the mark were not skipped, its first byte would fail the test for '<' below.
        if (Text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            Position = 3;
        }
        SkipMisc();
        if (AtEnd() || Text[Position] != '<') {
            Fail("the document has no root element");
        }
        TXmlElement root = Element();
        SkipMisc();
        if (!AtEnd()) {
            Fail("text after the root element");
        }
        return root;
    }

private:
    // The line is counted from the newlines before Position, so it names where reading stopped. An
    // unterminated comment is reported at its start, because SkipPast fails before moving.
    [[noreturn]] void Fail(const std::string& what) const {
        int line = 1;
        for (size_t i = 0; i < Position && i < Text.size(); ++i) {
            if (Text[i] == '\n') {
                ++line;
            }
        }
        throw EXmlError("XML line " + std::to_string(line) + ": " + what);
    }

    bool AtEnd() const { return Position >= Text.size(); }

    // Near the end of the document compare sees a shorter piece and finds it unequal, so no length
    // check is needed. Position must not exceed the size, or compare throws std::out_of_range.
    bool LooksAt(const char* prefix) const {
        return Text.compare(Position, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void Expect(char c) {
        if (AtEnd() || Text[Position] != c) {
            Fail(std::string("'") + c + "' expected");
        }
        ++Position;
    }

    void SkipSpace() {
        while (!AtEnd() && IsSpace(Text[Position])) {
            ++Position;
        }
    }

    // Skips past the next `terminator`, failing with `what` when there is none.
    void SkipPast(const char* terminator, const char* what) {
        const size_t end = Text.find(terminator, Position);
        if (end == std::string::npos) {
            Fail(what);
        }
        Position = end + std::char_traits<char>::length(terminator);
    }

    // Whitespace, comments and processing instructions outside the root element.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (LooksAt("<!--")) {
                SkipPast("-->", "unterminated comment");
            } else if (LooksAt("<?")) {
                SkipPast("?>", "unterminated processing instruction");
            } else if (LooksAt("<!DOCTYPE")) {
                Fail("document type declarations are not read");
            } else {
                return;
            }
        }
    }

    std::string Name() {
        const size_t start = Position;
        while (!AtEnd() && IsNameChar(Text[Position])) {
            ++Position;
        }
        if (Position == start) {
            Fail("a name expected");
        }
        return Text.substr(start, Position - start);
    }

    // Appends the character that the reference at Position ('&') stands for.
    void Reference(std::string& out) {
        const size_t end = Text.find(';', Position);
        // The cap keeps a stray '&' from pairing with a distant semicolon. The highest code in
        // hexadecimal, "&#x10FFFF;", has its semicolon at distance 9, which leaves room for a few
        // leading zeros.
        if (end == std::string::npos || end - Position > 12) {
            Fail("unterminated reference");
        }
        const std::string name = Text.substr(Position + 1, end - Position - 1);
        Position = end + 1;
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // Only a lower-case x marks hexadecimal; "&#X41;" is taken as decimal and fails at the
            // X.
            const bool hex = name[1] == 'x';
            const size_t first = hex ? 2 : 1;
            if (first >= name.size()) {
                Fail("empty character reference");
            }
            uint32_t code = 0;
            for (size_t i = first; i < name.size(); ++i) {
                const char c = name[i];
                uint32_t digit = 0;
                if (c >= '0' && c <= '9') {
                    digit = static_cast<uint32_t>(c - '0');
                } else if (hex && c >= 'a' && c <= 'f') {
                    digit = static_cast<uint32_t>(c - 'a' + 10);
                } else if (hex && c >= 'A' && c <= 'F') {
                    digit = static_cast<uint32_t>(c - 'A' + 10);
                } else {
                    Fail("bad character reference &" + name + ";");
                }
                code = code * (hex ? 16u : 10u) + digit;
                // Checking after each digit keeps code at or below 0x10FFFF, so the next
                // multiplication by 16 cannot overflow 32 bits.
                if (code > 0x10FFFF) {
                    Fail("character reference out of range");
                }
            }
            // Zero and the surrogates are no characters in XML, and AppendUtf8 would encode them
            // without complaint.
            if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
                Fail("character reference to no character");
            }
            AppendUtf8(out, code);
        } else {
            Fail("unknown entity &" + name + ";");
        }
    }

    std::string AttributeValue() {
        if (AtEnd() || (Text[Position] != '"' && Text[Position] != '\'')) {
            Fail("a quoted attribute value expected");
        }
        const char quote = Text[Position++];
        std::string value;
        for (;;) {
            if (AtEnd()) {
                Fail("unterminated attribute value");
            }
            const char c = Text[Position];
            // Only the kind of quote that opened the value closes it, so the other kind may appear
            // inside.
            if (c == quote) {
                ++Position;
                return value;
            }
            if (c == '<') {
                Fail("'<' in an attribute value");
            }
            if (c == '&') {
                Reference(value);
            } else {
                // Literal tabs and line breaks become blanks, while a line break written as
                // "&#10;" goes through Reference and stays one.
                value += IsSpace(c) ? ' ' : c;
                ++Position;
            }
        }
    }

    TXmlElement Element() {
        Expect('<');
        TXmlElement element;
        element.Name = Name();
        for (;;) {
            // Comparing with this position later tells whether SkipSpace moved. In b="1"c="2" the
            // missing blank fails at the c, while the closing signs are tested first and need no
            // blank before them.
            const size_t before = Position;
            SkipSpace();
            if (LooksAt("/>")) {
                Position += 2;
                return element;
            }
            if (LooksAt(">")) {
                ++Position;
                break;
            }
            if (Position == before) {
                Fail("blank expected before an attribute");
            }
            std::string key = Name();
            SkipSpace();
            Expect('=');
            SkipSpace();
            // Attribute returns the first match, so a second value under the same key would never
            // be found. The check has to come before key is moved into the list.
            for (const auto& attribute : element.Attributes) {
                if (attribute.first == key) {
                    Fail("attribute " + key + " given twice");
                }
            }
            element.Attributes.emplace_back(std::move(key), AttributeValue());
        }
        Content(element);
        return element;
    }

    void Content(TXmlElement& element) {
        for (;;) {
            if (AtEnd()) {
                Fail("element " + element.Name + " is not closed");
            }
            // The order of these tests matters: comments and CDATA sections also begin with "<!",
            // and an end tag also begins with '<', so the general cases come last.
            if (LooksAt("</")) {
                Position += 2;
                // Name reads as far as name characters go, so an end tag for "ab" does not close
                // an element "a".
                if (Name() != element.Name) {
                    Fail("end tag does not match " + element.Name);
                }
                SkipSpace();
                Expect('>');
                return;
            }
            if (LooksAt("<!--")) {
                SkipPast("-->", "unterminated comment");
            } else if (LooksAt("<![CDATA[")) {
                Position += 9;
                const size_t end = Text.find("]]>", Position);
                if (end == std::string::npos) {
                    Fail("unterminated CDATA section");
                }
                // The section is copied raw: "&amp;" inside it stays five characters.
                element.Text.append(Text, Position, end - Position);
                Position = end + 3;
            } else if (LooksAt("<?")) {
                SkipPast("?>", "unterminated processing instruction");
            } else if (LooksAt("<!")) {
                Fail("declarations inside an element are not read");
            } else if (Text[Position] == '<') {
                // The child is complete before it is attached. Text on both sides of it runs
                // together in the parent: "a", a child, then "c" leaves "ac".
                element.Children.push_back(Element());
            } else if (Text[Position] == '&') {
                Reference(element.Text);
            } else {
                element.Text += Text[Position++];
            }
        }
    }

    // A reference, not a copy: the document has to outlive the parser, as it does within
    // ParseXml's single expression.
    const std::string& Text;
    size_t Position = 0;
};

} // namespace

TXmlElement ParseXml(const std::string& document) {
    return TXmlParser(document).Document();
}

} // namespace tarn
