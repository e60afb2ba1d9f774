// Values lexed as text to copy: read exactly as the parser reads them, and written back with
// their references renumbered to the values the parser reads.
#include "quorvix/read/value_scanner.h"

#include "tests/quorvix/text_copy_support.h"
#include "tests/quorvix/value_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quorvix::test {
namespace {

// The pointer borrows the string's storage, so it holds only while that string lives unchanged;
// the tests keep each input in a named local for this reason.
const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The text of `input`'s value with its references as they were.
std::string Written(const TValueText& text) {
    std::string out;
    // Each reference is answered with itself, so the output differs from the input only by what
    // the scanner compacts or leaves out.
    AppendWithReferences(
        text, [](TRef ref) { return TValue::Reference(ref); }, out);
    return out;
}

struct TScanCase {
    const char* Input;
    bool Reads;
    const char* Text; // as written back, references as they were; null: not checked
    // Compared only where Text is given; a row that gives Text but no count therefore asserts that
    // no reference was found.
    size_t References = 0;
};

TEST(ScanValue, ReadsWhatTheParserReadsAndWritesItBackCompact) {
    // The pair pins the nesting limit: 100 arrays inside one another are read, 101 are refused.
    // Both strings stand before the table because its rows keep pointers into them.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    const std::string deeper = std::string(101, '[') + std::string(101, ']');
    // Keys are compared as decoded, though names are written back with their escapes. In the two
    // rows of 19 entries, /A#41 is the name AA and new, while /#41 is A again and makes the
    // dictionary fail. A null entry is left out of the text, yet its key still counts as a
    // duplicate.
    const std::vector<TScanCase> cases = {
        {"<< /Type /Font /Subtype /Type1 >>", true, "<</Type/Font/Subtype/Type1>>"},
        {"[ 1 0 R 2 0 R ]", true, "[1 0 R 2 0 R]", 2},
        {"<< /A 1 0 R /B [ 1 2 ] /C << /D 3 0 R >> >>", true, "<</A 1 0 R/B[1 2]/C<</D 3 0 R>>>>",
         2},
        {"[1 0 R 2]", true, "[1 0 R 2]", 1},
        {"[(a)1 0 R<41>2 0 R/N 3 0 R]", true, "[(a)1 0 R<41>2 0 R/N 3 0 R]", 3},
        // References in strings, comments and names are none.
        {"(1 0 R)", true, "(1 0 R)", 0},
        {"[(a \\) 1 0 R ( nested 2 0 R ) ) 3 0 R]", true, "[(a \\) 1 0 R ( nested 2 0 R ) )3 0 R]",
         1},
        {"% 1 0 R\n[ 3 % 4 0 R\n 0 %\r R ]", true, "[3 0 R]", 1},
        {"[/R 1 0 R /R#20x /1 /0 /R]", true, "[/R 1 0 R/R#20x/1/0/R]", 1},
        {"<< /R 1 0 R /R#20R 2 0 R >>", true, "<</R 1 0 R/R#20R 2 0 R>>", 2},
        // A null value is no entry; in an array it stays.
        {"<< /N null /M 2 /O null >>", true, "<</M 2>>"},
        {"[null 1 0 R null]", true, "[null 1 0 R null]", 1},
        // The empty name runs into nothing after it.
        {"[/ 1 / /]", true, "[/ 1//]"},
        {"<< / 1 0 R /A / >>", true, "<</ 1 0 R/A/>>", 1},
        {"<01 2\n>", true, "<01 2\n>"},
        {"(\r\n\\\n)", true, "(\r\n\\\n)"},
        {"[true false null 1.5 -.5 +3 99999999999999999999]", true,
         "[true false null 1.5 -.5 +3 99999999999999999999]"},
        {"1 0 R", true, "1", 0}, // a reference only as the value itself, which this is not
        {"[1 0 R", false, nullptr},
        {"[+1 0 R]", false, nullptr},
        {"[0 0 R]", false, nullptr},
        {"[1 2147483648 R]", false, nullptr},
        {"[1 -2 R]", false, nullptr},
        {"[1 2.0 R]", false, nullptr},
        {"[1 0 R2]", false, nullptr},
        {"<< /A 1 /A 2 >>", false, nullptr},
        {"<< /A null /A 2 >>", false, nullptr},
        {"<< /A 1 /B 2 /C 3 /D 4 /E 5 /F 6 /G 7 /H 8 /I 9 /J 10 /K 11 /L 12 /M 13 /N 14 /O 15 "
         "/P 16 /Q 17 /R 18 /A#41 19 >>",
         true, nullptr},
        {"<< /A 1 /B 2 /C 3 /D 4 /E 5 /F 6 /G 7 /H 8 /I 9 /J 10 /K 11 /L 12 /M 13 /N 14 /O 15 "
         "/P 16 /Q 17 /R 18 /#41 19 >>",
         false, nullptr},
        {"<< /A >>", false, nullptr},
        {"<< 1 2 >>", false, nullptr},
        {"<< /A 1 >", false, nullptr},
        {"<< /A#00 1 >>", false, nullptr},
        {"[1\v2]", false, nullptr},
        {"{1}", false, nullptr},
        {"nulls", false, nullptr},
        {"12a", false, nullptr},
        {"R", false, nullptr},
        {"endobj", false, nullptr},
        {deep.c_str(), true, deep.c_str()},
        {deeper.c_str(), false, nullptr},
    };
    for (const TScanCase& row : cases) {
        SCOPED_TRACE(row.Input);
        std::string input = row.Input;
        // This must report nothing for refused rows as well as accepted ones, so it does not tell
        // whether the input reads; the assertion on ScanValue does.
        EXPECT_EQ(ScanFault(Bytes(input), input.size(), 0, false), "");
        TValueText text;
        size_t at = 0;
        // A wrong outcome ends the whole test here, leaving the later rows unrun, since the checks
        // below need a text that was really scanned.
        ASSERT_EQ(ScanValue(Bytes(input), input.size(), at, text), row.Reads);
        if (row.Reads && row.Text != nullptr) {
            EXPECT_EQ(Written(text), row.Text);
            EXPECT_EQ(text.References.size(), row.References);
        }
    }
}

// The last argument of ScanValue makes the difference: without it, the table above reads "1 0 R"
// as the integer 1 and stops there.
TEST(ScanValue, AReferenceIsTheValueItselfOnlyWhereAsked) {
    std::string input = " 12 3 R ";
    TValueText text;
    size_t at = 0;
    ASSERT_TRUE(ScanValue(Bytes(input), input.size(), at, text, true));
    EXPECT_EQ(text.Kind, TValue::TKind::Reference);
    EXPECT_EQ(text.Kept, Ref(12, 3));
    // The leading space is skipped and the offset stops just past the R at index 6, leaving the
    // trailing space unread.
    EXPECT_EQ(at, 7u);
    EXPECT_EQ(ScanFault(Bytes(input), input.size(), 0, true), "");
}

TEST(ScanValue, KeepsTheKeysTheCopierLooksAtAndDropsLengthWithItsReference) {
    std::string input = "<< /Length 12 0 R /Type /XObject /Filter [/FlateDecode] /Inner << /Type "
                        "/Other /Length 5 >> /Parent 3 0 R /DecodeParms << /K 4 0 R >> /Res 6 0 R "
                        ">>";
    TValueText text;
    size_t at = 0;
    ASSERT_TRUE(ScanValue(Bytes(input), input.size(), at, text));
    // Inner and Res are missing from Kept, but they remain in the text that is written back.
    EXPECT_EQ(text.Kept, Dict({{"Length", Ref(12)},
                               {"Type", Name("XObject")},
                               {"Filter", TValue::Array({Name("FlateDecode")})},
                               {"Parent", Ref(3)},
                               {"DecodeParms", Dict({{"K", Ref(4)}})}}));
    // All references of the text count, kept key or not, in the order they stand: 12, 3, 4 and 6.
    ASSERT_EQ(text.References.size(), 4u);
    // Only the outer Length goes, from Kept, from References and from the text; the one inside
    // Inner stays. Writing the text out afterwards shows that the remaining references still fall
    // in their right places.
    RemoveLength(text);
    EXPECT_FALSE(text.Kept.Dict().Has("Length"));
    ASSERT_EQ(text.References.size(), 3u);
    EXPECT_EQ(text.References[0].Ref, (TRef{3, 0}));
    EXPECT_EQ(Written(text), "<</Type/XObject/Filter[/FlateDecode]/Inner<</Type/Other/Length "
                             "5>>/Parent 3 0 R/DecodeParms<</K 4 0 R>>/Res 6 0 R>>");
}

TEST(AppendWithReferences, LeavesOutAnEntryWhoseReferenceIsNullAndSeparatesWhatItWrites) {
    std::string input = "<< /A 1 0 R /B [1 0 R 2 0 R 7] /C 2 0 R /D 3 0 R >>";
    TValueText text;
    size_t at = 0;
    ASSERT_TRUE(ScanValue(Bytes(input), input.size(), at, text));
    std::string out;
    AppendWithReferences(
        text,
        [](TRef ref) {
            // One answer for each case of writing: null for object 1, a number for object 2, and
            // the empty name for object 3.
            switch (ref.Number) {
            case 1:
                return TValue();
            case 2:
                return TValue::Integer(5);
            default:
                return TValue::Name("");
            }
        },
        out);
    // A null answer removes /A with its key but stays as null inside the array, where dropping it
    // would shift the later elements. The 5 gets a space before it after null and after /C, while
    // the empty name needs none after /D.
    EXPECT_EQ(out, "<</B[null 5 7]/C 5/D/>>");
}

} // namespace
} // namespace quorvix::test
