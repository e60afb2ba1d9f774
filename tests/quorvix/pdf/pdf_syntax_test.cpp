// PDF's classes of characters, as every reader and the writer of the library take them.
#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/read/value_parser.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace quorvix::test {
namespace {

TEST(PdfSyntax, EachByteIsInTheClassPdfGivesIt) {
    const std::string_view white("\0\t\n\f\r ", 6);
    const std::string_view delimiters("()<>[]{}/%");
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        auto c = static_cast<unsigned char>(byte);
        bool isWhite = white.find(static_cast<char>(c)) != std::string_view::npos;
        bool isDelimiter = delimiters.find(static_cast<char>(c)) != std::string_view::npos;
        EXPECT_EQ(IsPdfSpace(c), isWhite);
        EXPECT_EQ(IsPdfDelimiter(c), isWhite || isDelimiter);
        EXPECT_EQ(PdfCharClasses[c], isWhite       ? TPdfChar::White
                                     : isDelimiter ? TPdfChar::Delimiter
                                                   : TPdfChar::Regular);
        // The readers end a token at the vertical tab as well, and only there besides.
        EXPECT_EQ(EndsPdfToken(c), isWhite || isDelimiter || c == '\v');
    }
}

// A vertical tab, a regular character to PDF and white space to other readers, leaves a value
// unread wherever it stands outside a string.
TEST(PdfSyntax, AValueWithAVerticalTabOutsideAStringIsNotRead) {
    struct TCase {
        std::string Text;
        bool Read;
    } cases[] = {
        {"<< /A\vB 1 >>", false},
        {"<< /A 1\v>>", false},
        {"[ 1\v2 ]", false},
        {"[ true\v]", false},
        {"[ 1 0 R\v]", false},
        {"<< /A (1\v2) >>", true},
        {"<< /A 1\t/B 2\f/C\r3 >>", true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Text);
        size_t at = 0;
        TValue value;
        EXPECT_EQ(ParseValue(reinterpret_cast<const unsigned char*>(row.Text.data()),
                             row.Text.size(), at, value),
                  row.Read);
    }
}

TEST(PdfSyntax, AWordEndsAtWhiteSpaceADelimiterOrAVerticalTab) {
    using namespace std::string_view_literals;
    for (std::string_view text : {"obj"sv, "obj "sv, "obj\0"sv, "obj<<"sv, "obj%"sv, "obj\v"sv}) {
        EXPECT_TRUE(IsWordAt(text, 0, "obj")) << text.size();
    }
    for (std::string_view text : {"objx"sv, "obj#"sv, "obj\x80"sv, "ob"sv}) {
        EXPECT_FALSE(IsWordAt(text, 0, "obj")) << text;
    }
}

} // namespace
} // namespace quorvix::test
