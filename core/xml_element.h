#pragma once

// A small reader of XML documents into a tree of elements, for the window's layout file.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// Raised when a document is not well-formed XML, or uses what the reader does not read.
class EXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One element: its name, its attributes in document order, the character data directly inside
// it (entities and character references replaced, CDATA sections included, comments dropped)
// and its child elements in document order. Texts are UTF-8, as the document is.
struct TXmlElement {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::string Text;
    std::vector<TXmlElement> Children;

    // Returns the value of the attribute `name`, or the empty text when there is none.
    std::string Attribute(const std::string& name) const;

    // Returns the first child element named `name`, or null when there is none.
    const TXmlElement* Child(const std::string& name) const;
};

// Reads the UTF-8 document `document` and returns its root element.
//
// Reads elements, attributes in single or double quotes, character data, the five predefined
// entities, decimal and hexadecimal character references, CDATA sections, comments, processing
// instructions (skipped) and a leading byte order mark. Throws EXmlError, naming the line, for
// a document that is not well-formed, for a document type declaration and for any other entity.
TXmlElement ParseXml(const std::string& document);

} // namespace tarn
