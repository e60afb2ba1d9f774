/*
 * Checks the small XML reader from both sides: one document that uses the supported syntax and is
 * read into a tree of elements, and a table of documents that must be refused. A refusal is an
 * EXmlError whose text gives the line and the reason, and the tests compare that text exactly.
 */
#include "core/xml_element.h"

#include <gtest/gtest.h>

#include <string>

namespace tarn {
namespace {

// The document starts with a UTF-8 byte order mark, which must be skipped before the declaration.
TEST(ParseXml, ReadsElementsAttributesAndText) {
    const TXmlElement root =
        ParseXml("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                 "<!-- before -->\n"
                 "<ui version='4.0' a=\"x &amp; y\">\n"
                 " <class>T&lt;1&gt;</class>\n"
                 " <empty/>\n"
                 " <s>a<!-- no -->b<![CDATA[<c>&amp;]]>&#252;&#xFC;&quot;&apos;</s>\n"
                 " <?pi skipped?>\n"
                 "</ui>\n<!-- after -->\n");
    EXPECT_EQ(root.Name, "ui");
    EXPECT_EQ(root.Attribute("version"), "4.0");
    EXPECT_EQ(root.Attribute("a"), "x & y");
    EXPECT_EQ(root.Attribute("missing"), "");
    // Only elements count as children: the processing instruction and the blanks between the tags
    // do not.
    ASSERT_EQ(root.Children.size(), 3u);
    EXPECT_EQ(root.Child("class")->Text, "T<1>");
    EXPECT_TRUE(root.Child("empty")->Children.empty());
    EXPECT_EQ(root.Child("empty")->Text, "");
    // The comment vanishes and joins "a" to "b". The CDATA section is taken literally, so its
    // &amp; stays five characters, while the decimal and the hex reference both become the two
    // UTF-8 bytes of "ü".
    EXPECT_EQ(root.Child("s")->Text, "ab<c>&amp;\xC3\xBC\xC3\xBC\"'");
    EXPECT_EQ(root.Child("nothing"), nullptr);
}

TEST(ParseXml, RefusesWhatIsNotWellFormedNamingTheLine) {
    const struct {
        const char* What;
        std::string Document;
        std::string Message;
    } cases[] = {
        {"empty", "", "XML line 1: the document has no root element"},
        {"text only", "hello", "XML line 1: the document has no root element"},
        {"unclosed", "<a>\n<b></b>\n", "XML line 3: element a is not closed"},
        {"mismatched", "<a>\n</b>", "XML line 2: end tag does not match a"},
        {"two roots", "<a/><b/>", "XML line 1: text after the root element"},
        {"unknown entity", "<a>&nbsp;</a>", "XML line 1: unknown entity &nbsp;"},
        {"unterminated reference", "<a>&amp</a>", "XML line 1: unterminated reference"},
        {"reference to NUL", "<a>&#0;</a>", "XML line 1: character reference to no character"},
        {"bad digit", "<a>&#12a;</a>", "XML line 1: bad character reference &#12a;"},
        {"out of range", "<a>&#x110000;</a>", "XML line 1: character reference out of range"},
        {"unquoted attribute", "<a b=c/>", "XML line 1: a quoted attribute value expected"},
        {"attribute twice", "<a b='1' b='2'/>", "XML line 1: attribute b given twice"},
        {"no blank between attributes", "<a b='1'c='2'/>",
         "XML line 1: blank expected before an attribute"},
        {"document type", "<!DOCTYPE a>\n<a/>",
         "XML line 1: document type declarations are not read"},
        {"unterminated comment", "<a><!-- </a>", "XML line 1: unterminated comment"},
        {"unterminated CDATA", "<a><![CDATA[x</a>", "XML line 1: unterminated CDATA section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        try {
            ParseXml(c.Document);
            ADD_FAILURE() << "read without a failure";
        } catch (const EXmlError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
}

} // namespace
} // namespace tarn
