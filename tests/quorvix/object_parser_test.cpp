// The fast parser of single objects, checked against qpdf's own parser.
#include "quorvix/object_parser.h"
#include "tests/quorvix/pdf_fixture.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>
#include <string>
#include <vector>

namespace quorvix::test {
namespace {

using namespace std::string_literals;

// What qpdf's parser makes of the object at `at` of `data`, as the object reader calls it.
struct TQpdfParse {
    bool Threw = false;
    bool Empty = false;
    size_t Warnings = 0; // issued while parsing
    size_t End = 0;      // where the input stands afterwards
    QPDFObjectHandle Object;
};

// Copies the text into a buffer and has qpdf parse it from `at`, with the same description that
// Compare() gives ParseObject(). A throw is recorded in the result instead of passed on, so a
// comparison can go on.
TQpdfParse QpdfParse(QPDF& context, const std::string& data, size_t at) {
    TQpdfParse parse;
    Buffer buffer(data.size());
    if (!data.empty()) {
        std::memcpy(buffer.getBuffer(), data.data(), data.size());
    }
    auto input = std::make_shared<BufferInputSource>("object stream 9", &buffer);
    input->seek(static_cast<qpdf_offset_t>(at), SEEK_SET);
    // The document keeps counting warnings over all comparisons, so only the difference belongs to
    // this parse.
    size_t warningsBefore = context.numWarnings();
    try {
        QPDFTokenizer tokenizer;
        // Passing the document is what makes `3 0 R` parseable: references become objects of
        // `context`.
        parse.Object =
            QPDFObjectHandle::parse(input, "object 7 0", tokenizer, parse.Empty, nullptr, &context);
    } catch (const std::exception&) {
        parse.Threw = true;
    }
    parse.Warnings = context.numWarnings() - warningsBefore;
    parse.End = static_cast<size_t>(input->tell());
    return parse;
}

// Expects `ours` to be the same object as `theirs`, down to every nested item: the same type,
// the same references, the same dictionary entries (null values too), the same owner.
void ExpectSame(QPDFObjectHandle ours, QPDFObjectHandle theirs, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(ours.getTypeCode(), theirs.getTypeCode())
        << ours.unparse() << " vs " << theirs.unparse();
    ASSERT_EQ(ours.isIndirect(), theirs.isIndirect());
    // A reference is compared by number alone. Going into the object would only compare the
    // document's object with itself, and would never end on links that lead back, such as /Parent
    // and /First of outline items.
    if (ours.isIndirect()) {
        EXPECT_EQ(ours.getObjGen(), theirs.getObjGen());
        return;
    }
    EXPECT_EQ(ours.unparse(), theirs.unparse());
    // Owner and description take part in the warnings qpdf gives later for a misused value, so a
    // value without them would behave differently though it prints the same.
    EXPECT_EQ(ours.getOwningQPDF(), theirs.getOwningQPDF());
    EXPECT_EQ(ours.hasObjectDescription(), theirs.hasObjectDescription());
    if (ours.isArray()) {
        ASSERT_EQ(ours.getArrayNItems(), theirs.getArrayNItems());
        for (int i = 0; i < ours.getArrayNItems(); ++i) {
            ExpectSame(ours.getArrayItem(i), theirs.getArrayItem(i),
                       where + "[" + std::to_string(i) + "]");
        }
    } else if (ours.isDictionary()) {
        std::map<std::string, QPDFObjectHandle> ourItems = ours.getDictAsMap();
        std::map<std::string, QPDFObjectHandle> theirItems = theirs.getDictAsMap();
        // Equal sizes and finding each of our keys among theirs together show that the keys are
        // the same; the lookup alone would miss an entry only qpdf has.
        ASSERT_EQ(ourItems.size(), theirItems.size());
        for (auto& [key, value] : ourItems) {
            auto their = theirItems.find(key);
            ASSERT_NE(their, theirItems.end()) << key;
            // The path grows with each level, so a difference in the second number of a rectangle
            // is reported under `object/Rect[1]`.
            ExpectSame(value, their->second, where + key);
        }
    } else if (ours.isString()) {
        EXPECT_EQ(ours.getStringValue(), theirs.getStringValue());
    } else if (ours.isName()) {
        EXPECT_EQ(ours.getName(), theirs.getName());
    } else if (ours.isReal()) {
        EXPECT_EQ(ours.getRealValue(), theirs.getRealValue());
    }
}

// A document with a few objects for references to point at.
class ObjectParser : public testing::Test {
protected:
    ObjectParser() {
        // emptyPDF() makes objects 1 and 2, the catalog and the page tree, so the next two get the
        // numbers 3 and 4 that the test texts refer to. Adding an object before them would shift
        // these numbers.
        Pdf.emptyPDF();
        // Warnings aren't printed but are still recorded, so numWarnings() keeps counting them.
        Pdf.setSuppressWarnings(true);
        Pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Kind /Three >>")); // 3 0
        Pdf.makeIndirectObject(QPDFObjectHandle::parse("[ 4 ]"));              // 4 0
    }

    // Parses `data` at `at` with both parsers; when ours reads it, expects qpdf to read the same
    // without a warning and to stop where ours stopped. Returns whether ours read it.
    bool Compare(const std::string& data, size_t at = 0) { return Compare(Pdf, data, at); }
    // The check goes one way. What ours reads, qpdf must read the same; when ours gives up,
    // nothing is asked of qpdf's result, and the caller decides from the returned value whether
    // giving up was right.
    bool Compare(QPDF& context, const std::string& data, size_t at) {
        TQpdfParse theirs = QpdfParse(context, data, at);
        // The result and the end start with values that can be recognised, so that a refused text
        // can be seen to leave both untouched.
        QPDFObjectHandle ours = QPDFObjectHandle::newString("untouched");
        size_t end = 12345;
        bool read = ParseObject(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                at, context, "object 7 0", ours, &end);
        if (!read) {
            EXPECT_EQ(ours.unparse(), "(untouched)");
            EXPECT_EQ(end, 12345U);
            return false;
        }
        EXPECT_FALSE(theirs.Threw);
        EXPECT_FALSE(theirs.Empty);
        // A warning means qpdf mended the text by its own rules. Ours has to refuse such text,
        // even where both would arrive at the same value.
        EXPECT_EQ(theirs.Warnings, 0U) << "qpdf repaired what ours read";
        EXPECT_EQ(end, theirs.End);
        if (!theirs.Threw) {
            ExpectSame(ours, theirs.Object, "object");
        }
        return true;
    }

    QPDF Pdf;
};

struct TCase {
    std::string Text;
    bool Reads; // false: ours must give up
};

// The lowest 64-bit integer, -9223372036854775808, is read and one further is refused. Looking
// only at the wrapped result wouldn't do: 77777777777777777777 less four times 2^64 is
// 3990801482939571313, which seems in range. `/A\vB` reads as /A alone, yet in an array the
// vertical tab has to be read next and the whole is refused. Texts with a zero byte need the `s`
// suffix, or the string would end there.
const std::vector<TCase> ScalarCases = {
    // Integers
    {"0", true},
    {"12", true},
    {"+5", true},
    {"-0", true},
    {"-17", true},
    {"00012", true},
    {"9223372036854775807", true},
    {"-9223372036854775807", true},
    {"-9223372036854775808", true},
    {"9223372036854775808", false}, // qpdf throws
    {"-9223372036854775809", false},
    {"99999999999999999999999", false},
    // Past 2^64 the digits wrap around to a value in range: still out of range.
    {"18446744073709551616", false},
    {"77777777777777777777", false},
    {"-77777777777777777777", false},
    {"184467440737095516160", false},
    {"12abc", false},
    {"1-2", false},
    {"+", false},
    {"-", false},
    {"--5", false},
    // Reals, kept as written
    {".5", true},
    {"-.5", true},
    {"+.5", true},
    {"5.", true},
    {"-5.", true},
    {"+1.0", true},
    {"1.50", true},
    {"0.000", true},
    {"-3.14159265358979323846264338327950288", true},
    {"99999999999999999999999.5", true},
    {".", false},
    {"+.", false},
    {"-.", false},
    {"1.2.3", false},
    {"1e5", false},
    {"1.5e3", false},
    {"1.5-2", false},
    // Keywords
    {"true", true},
    {"false", true},
    {"null", true},
    {"true/A", true},
    {"null]", true},
    {"false(x)", true},
    {"truex", false},
    {"nul", false},
    {"True", false},
    {"endobj", false},
    {"stream", false},
    {"obj", false},
    {"R", false},
    {"x", false},
    // Names
    {"/A", true},
    {"/", true},
    {"/Type", true},
    {"/A#20B", true},
    {"/A#2f", true},
    {"/A#2F#41", true},
    {"/#41#42", true},
    {"/a.b-c_d*e!f", true},
    {"/\xc3\xa9", true},
    {"/\x01\x7f", true},
    {"/A(x)", true},
    {"/A/B", true},
    {"/A[", true},
    {"/A#", false},
    {"/A#2", false},
    {"/A#2 ", false},
    {"/A#zz", false},
    {"/A#g0", false},
    {"/A#00", false},
    {"/A\vB", true}, // ends at the vertical tab, as in qpdf
    {"[/A\vB]", false},
    // Literal strings
    {"()", true},
    {"(abc)", true},
    {"(a(b)c)", true},
    {"(a(b(c))d)", true},
    {"(\\(\\)\\\\\\n\\r\\t\\b\\f)", true},
    {"(\\x\\8\\9\\q)", true},
    {"(\\0)", true},
    {"(\\7)", true},
    {"(\\12x)", true},
    {"(\\123)", true},
    {"(\\1234)", true},
    {"(\\777)", true},
    {"(\\400)", true},
    {"(\\18)", true},
    {"(\\1)", true},
    {"(\\12)", true},
    {"(\\1\\2)", true},
    {"(a\rb)", true},
    {"(a\r\nb)", true},
    {"(a\r\r\nb)", true},
    {"(a\n\rb)", true},
    {"(a\n\nb)", true},
    {"(a\r)", true},
    {"(a\\\nb)", true},
    {"(a\\\rb)", true},
    {"(a\\\r\nb)", true},
    {"(a\\\r\rb)", true},
    {"(a\\\n\nb)", true},
    {"(a\vb\x01\xff)", true},
    {"(a\0b)"s, true},
    {"(%not a comment)", true},
    {"(a\\)", false},
    {"(a", false},
    {"(a(b)", false},
    {"(a\\", false},
    {"(a\\1", false},
    {")", false},
    // Hex strings
    {"<>", true},
    {"< >", true},
    {"<41>", true},
    {"<414>", true},
    {"<4>", true},
    {"<aBcD>", true},
    {"<4 1 4\n2>", true},
    {"<41\t\r\f42>", true},
    {"<41\0 42>"s, true},
    {"<41\v42>", false},
    {"<4G>", false},
    {"<41", false},
    {"<", false},
    {"< <41>", false},
    // Stray tokens
    {">", false},
    {">>", false},
    {"]", false},
    {"{", false},
    {"{ }", false},
    {"}", false},
    {"", false},
    {"   ", false},
    {"%only a comment\n", false},
    {"%only a comment", false},
    {"\v12", false},
};

// Object numbers go up to 2147483647. 4294967297 is 2^32 + 1 and would turn into 1 in 32 bits, so
// it is refused, as is generation 4294967296, which would turn into 0. Keys are compared after
// decoding: `/A#41` is /AA, so `<< /A#41 1 /AA 2 >>` has a duplicate and is refused. An integer in
// an array may begin a reference or stand alone: `[1 3 0 R]` has two items, 1 and the reference.
const std::vector<TCase> ContainerCases = {
    // Arrays
    {"[]", true},
    {"[ ]", true},
    {"[1 2 3]", true},
    {"[/A/B]", true},
    {"[(a)(b)]", true},
    {"[<41><42>]", true},
    {"[true false null]", true},
    {"[[[]]]", true},
    {"[1 [2 [3]] 4]", true},
    {"[1.5 -2 .5 /N (s) <00>]", true},
    {"[0 0 612 792]", true},
    {"[truefalse]", false},
    {"[1 2", false},
    {"[", false},
    {"[1 2>", false},
    {"[{}]", false},
    {"[1 }", false},
    {"[1 endobj]", false},
    {"[-]", false},
    {"[.]", false},
    // References
    {"[3 0 R]", true},
    {"[3 0 R 2]", true},
    {"[1 3 0 R]", true},
    {"[3 0 R 4 0 R]", true},
    {"[3 0 R/XYZ 0 792 null]", true},
    {"[ 3 0 R ]", true},
    {"[3 0 R]5", true},
    {"[99 0 R]", true},
    {"[3 5 R]", true},
    {"[3 65536 R]", true},
    {"[2147483647 0 R]", true},
    {"[003 00 R]", true},
    {"[3\n0\rR]", true},
    {"[3%c\r0 R%c\n]", true},
    {"[3 0 R(x)]", true},
    {"[3 0 R[1]]", true},
    {"[3 0 R<<>>]", true},
    {"[3 0 Rx]", false},
    {"[3 0 RR]", false},
    {"[3 R]", false},
    {"[R]", false},
    {"[3 0 R R]", false},
    {"[3 0 R 0 R]", false},
    {"[0 0 R]", false},
    {"[-1 0 R]", false},
    {"[3 -1 R]", false},
    {"[+3 0 R]", false},
    {"[3 +0 R]", false},
    {"[3.0 0 R]", false},
    {"[3 0.0 R]", false},
    {"[2147483648 0 R]", false},
    {"[4294967297 0 R]", false},
    {"[3 4294967296 R]", false},
    {"[3 0 obj]", false},
    {"[3 0 R", false},
    {"[3 0", false},
    // Dictionaries
    {"<<>>", true},
    {"<< >>", true},
    {"<</A 1>>", true},
    {"<< /A 1 /B /N /C (s) /D <41> /E [1 2] /F << /G true >> /H 1.5 >>", true},
    {"<</A/B/C/D>>", true},
    {"<</A(x)/B[1]/C<<>>/D<41>>>", true},
    {"<< /A null /B 1 >>", true},
    {"<< /A null >>", true},
    {"<< /A 3 0 R >>", true},
    {"<< /A 99 0 R /B 3 0 R >>", true},
    {"<< /A 5 /B 3 0 R >>", true},
    {"<< /A#20B 1 /A#2FB 2 >>", true},
    {"<< /Type /Annot /Subtype /Link /Rect [ 72 700 144 712 ] /Border [ 0 0 0 ] /A << /S /GoTo "
     "/D [ 3 0 R /XYZ 72 720 0 ] >> >>",
     true},
    {"<< /A 1 /A 2 >>", false},
    {"<< /A#41 1 /AA 2 >>", false},
    {"<< /A >>", false},
    {"<< /A 1 /B >>", false},
    {"<< 1 2 >>", false},
    {"<< (k) 2 >>", false},
    {"<< /A 1 2 >>", false},
    {"<< /A 1 2 0 R >>", false},
    {"<< /A 1 /B 0 R >>", false},
    {"<< /A 5 6 0 R >>", false},
    {"<< /A 1", false},
    {"<< /A 1 >", false},
    {"<< /A 1 > >", false},
    {"<< /A 1 ]", false},
    {"<< /A 1 >>>", true}, // the object ends before the third ">"
    {"<<", false},
    {"<< /A", false},
    {"<< /A [1 2 >>", false},
    {"<< /A << /B 1 >>", false},
    {"<< /Length 5 >>\nstream\nhello\nendstream", true}, // the dictionary only
    // White space and comments
    {" \t\r\n\f12", true},
    {"\0\0/A"s, true},
    {"%comment\n12", true},
    {"%comment\r12", true},
    {"%c1\n%c2\r\n  %c3\n[1%x\n2]", true},
    {"[1%comment]\n]", true},
    {"[\0 1\t\f\r\n]"s, true},
    {"<<%c\n/A%c\n1%c\n>>", true},
    {"[1\v2]", false},
    {"<</A\v1>>", false},
    {"[1 %unterminated]", false},
    // Only the first object is read.
    {"<< /A 1 >>5 0 R", true},
    {"<< /A 1 >> << /B 2 >>", true},
    {"[1] [2]", true},
    {"12 0 R", true}, // at the top level qpdf reads the integer alone
    {"12 0 R ", true},
    {"12 0", true},
    {"12 0 obj", true},
    {"12<< /A 1 >>", true},
    {"(a)(b)", true},
    {"/A/B", true},
    {"/A 1", true},
    {"true false", true},
};

TEST_F(ObjectParser, ReadsScalarsAsQpdfDoesOrGivesUp) {
    for (const TCase& row : ScalarCases) {
        SCOPED_TRACE("text: " + row.Text);
        // The row is read on its own, then from offset 8, just past an 8-byte prefix. The prefix
        // ends in two integers, so a parser that looked back would take the row `R` for the end of
        // `2 5 R`.
        EXPECT_EQ(Compare(row.Text), row.Reads);
        // The same text in the middle of other data, and followed by a delimiter.
        EXPECT_EQ(Compare("1 0 2 5 " + row.Text, 8), row.Reads);
        if (row.Reads) {
            // With ` ]` added, a token that ran to the end of the data is now ended by white
            // space, and must still be read.
            EXPECT_TRUE(Compare(row.Text + " ]"));
        }
    }
}

TEST_F(ObjectParser, ReadsArraysDictionariesAndReferencesAsQpdfDoesOrGivesUp) {
    for (const TCase& row : ContainerCases) {
        SCOPED_TRACE("text: " + row.Text);
        EXPECT_EQ(Compare(row.Text), row.Reads);
        EXPECT_EQ(Compare("1 0 2 5 " + row.Text, 8), row.Reads);
    }
}

TEST_F(ObjectParser, StopsWhereTheObjectEnds) {
    // End is an offset into the whole text, not the length of the object. In ` 12 ` the leading
    // space counts and the trailing one doesn't, which gives 3; in `%c\n.5\n` the comment line
    // takes 3 bytes and the number 2, which gives 5.
    struct TEnd {
        std::string Text;
        size_t End;
    };
    const TEnd ends[] = {
        {"<< /A 1 >>5 0 R", 10},
        {"12 0 R", 2},
        {"12", 2},
        {" 12 ", 3},
        {"/A/B", 2},
        {"/A ", 2},
        {"(a)b", 3},
        {"<41>x", 4},
        {"[3 0 R]7", 7},
        {"true]", 4},
        {"%c\n.5\n", 5},
    };
    for (const TEnd& row : ends) {
        SCOPED_TRACE("text: " + row.Text);
        QPDFObjectHandle result;
        size_t end = 0;
        ASSERT_TRUE(ParseObject(reinterpret_cast<const unsigned char*>(row.Text.data()),
                                row.Text.size(), 0, Pdf, "object 7 0", result, &end));
        EXPECT_EQ(end, row.End);
        // The ends above are fixed by hand; Compare() then checks that qpdf stops where ours does.
        EXPECT_TRUE(Compare(row.Text));
    }
    // The end of the data given ends a token, as the end of qpdf's input does: the same text
    // reads differently when the data goes on.
    QPDFObjectHandle result;
    const unsigned char* text = reinterpret_cast<const unsigned char*>("/Atrue");
    // The same bytes are given as 2 and then as 6 long. With 2 the name is /A, and the `t` that
    // follows in memory must not be taken in. The pointer for the end is left out, as a caller may
    // do.
    ASSERT_TRUE(ParseObject(text, 2, 0, Pdf, "object 7 0", result));
    EXPECT_EQ(result.getName(), "/A");
    ASSERT_TRUE(ParseObject(text, 6, 0, Pdf, "object 7 0", result));
    EXPECT_EQ(result.getName(), "/Atrue");
    EXPECT_FALSE(ParseObject(text, 6, 7, Pdf, "object 7 0", result)); // past the end
    EXPECT_FALSE(ParseObject(text, 6, 6, Pdf, "object 7 0", result)); // nothing left
}

TEST_F(ObjectParser, ReadsReferencesAsTheDocumentsObjects) {
    QPDFObjectHandle result;
    std::string text = "[3 0 R 99 0 R]";
    ASSERT_TRUE(ParseObject(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0,
                            Pdf, "object 7 0", result));
    QPDFObjectHandle three = result.getArrayItem(0);
    EXPECT_TRUE(three.isIndirect());
    EXPECT_EQ(three.getObjGen(), QPDFObjGen(3, 0));
    // The reference has to resolve in `Pdf`: /Kind is found in the dictionary the constructor made
    // as object 3.
    EXPECT_EQ(three.getKey("/Kind").getName(), "/Three");
    EXPECT_TRUE(result.getArrayItem(1).isNull()); // no such object
    // A reference to a missing object counts as null but keeps its number, which tells it from a
    // plain null.
    EXPECT_EQ(result.getArrayItem(1).getObjGen(), QPDFObjGen(99, 0));
}

TEST_F(ObjectParser, UsingAValueAsTheWrongTypeWarnsAsWithQpdfsObjects) {
    QPDFObjectHandle result;
    std::string text = "<< /Count /Many /Kids 5 >>";
    ASSERT_TRUE(ParseObject(reinterpret_cast<const unsigned char*>(text.data()), text.size(), 0,
                            Pdf, "object 7 0", result));
    size_t before = Pdf.numWarnings();
    // qpdf sends a type warning to the document that owns the value and throws when there is no
    // owner. /Count is a name, so as an integer it gives 0; /Kids is an integer, so its item is
    // null. Each use adds one warning.
    EXPECT_EQ(result.getKey("/Count").getIntValue(), 0); // warns instead of throwing
    EXPECT_TRUE(result.getKey("/Kids").getArrayItem(0).isNull());
    EXPECT_EQ(Pdf.numWarnings(), before + 2);
    EXPECT_NE(std::string(Pdf.getWarnings().back().what()).find("array"), std::string::npos);
}

TEST_F(ObjectParser, NestsToADepthOfOneHundred) {
    for (const std::string& open : {"["s, "<< /K "s}) {
        const std::string close = open == "[" ? "]" : ">>";
        std::string deepest = "1";
        std::string tooDeep;
        for (int i = 0; i < 100; ++i) {
            // Each round adds one level: after two, the array text is `[[1]]`. After 100 it has
            // the greatest depth allowed, and one more level has to be refused.
            deepest = open + deepest + close;
        }
        tooDeep = open + deepest + close;
        SCOPED_TRACE(open);
        EXPECT_TRUE(Compare(deepest));
        EXPECT_FALSE(Compare(tooDeep));
    }
}

// Texts changed at random (with a fixed seed) from the common forms: whatever ours reads, qpdf
// must read the same way without a warning.
TEST_F(ObjectParser, NeverReadsAChangedTextOtherwiseThanQpdf) {
    const std::string seeds[] = {
        "<< /Type /Annot /Rect [ 72 700.5 144 712 ] /A << /S /GoTo /D [ 3 0 R /XYZ 0 792 null ] >> "
        ">>",
        "<< /Title (Chapter \\(1\\) \\101\\n) /Parent 3 0 R /Count -2 /C [ .5 +1. 0 ] >>",
        "<< /Names [ (a) 3 0 R <4142> [ 4 0 R /Fit ] ] /Limits [ (a) (b) ] /K#20 true >>",
        "[ 3 0 R 4 0 R 3 1 R ] %c\r\n<< /Kids [ 3 0 R ] /Count 10 >>",
    };
    // White space, delimiters, digits, signs and the letters of escapes and keywords: characters
    // that can change how the text around them splits into tokens.
    const std::string alphabet = " \t\r\n\f\v%()<>[]{}/#\\R0123456789+-.eafnrtlsu";
    uint32_t state = 12345;
    auto next = [&state](uint32_t limit) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every run.
        // The low bits of such a generator repeat after short periods, so the result is taken from
        // bit 8 up. `limit` must not be 0, because of the modulo.
        state = state * 1103515245U + 12345U;
        return (state >> 8) % limit;
    };
    int read = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string text = seeds[next(std::size(seeds))];
        for (uint32_t changes = 1 + next(3); changes > 0; --changes) {
            // `at` is below the size, so all three changes stay inside the text; erase() stops at
            // the end when fewer characters are left than asked for.
            size_t at = next(static_cast<uint32_t>(text.size()));
            char c = alphabet[next(static_cast<uint32_t>(alphabet.size()))];
            switch (next(3)) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(at, 1, c);
                break;
            default:
                text.erase(at, 1 + next(4));
                break;
            }
            // The next change takes a position modulo the size, so the text must not stay empty.
            if (text.empty()) {
                text.assign(1, 'x'); // not = "x": a false -Wrestrict of GCC 12 at -O3
            }
        }
        SCOPED_TRACE("text: " + text);
        read += Compare(text) ? 1 : 0;
        // Stops at the first text that fails, so the log shows that one text in its trace instead
        // of a long list.
        if (HasFailure()) {
            break;
        }
    }
    // For a refused text Compare() checks only that the outputs are untouched, so a parser that
    // refused everything would pass without this line.
    EXPECT_GT(read, 500); // the changes often leave the text readable
}

// Every object qpdf writes into object streams of a document with the usual kinds of objects:
// outline items, name tree nodes, link annotations, page tree nodes, destinations.
TEST_F(ObjectParser, ReadsEveryObjectOfQpdfsObjectStreamsAsQpdfDoes) {
    TPdfBuilder builder;
    builder.UseObjectStreams(true);
    builder.AddPages(12);
    QPDFObjectHandle pages = builder.Root();
    QPDFObjectHandle page = pages.getKey("/Kids").getArrayItem(0);
    QPDFObjectHandle names = QPDFObjectHandle::newArray();
    for (int i = 0; i < 64; ++i) {
        // The keys hold parentheses, a backslash, line ends and a byte above 127, which have to
        // survive both the writing by qpdf and the reading by either parser.
        names.appendItem(
            QPDFObjectHandle::newString("name " + std::to_string(i) + " (\\) \r\n\t\xff"));
        names.appendItem(QPDFObjectHandle::newArray(
            {page, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newInteger(0),
             QPDFObjectHandle::newReal("792.5"), QPDFObjectHandle::newNull()}));
    }
    QPDFObjectHandle leaf = builder.Object("<< /Limits [ (a) (z) ] >>");
    leaf.replaceKey("/Names", names);
    QPDFObjectHandle outline = builder.Object("<< /Type /Outlines /Count 1 >>");
    QPDFObjectHandle item =
        builder.Object("<< /Title <FEFF00C4> /Count -2 /C [ 0.5 .25 1 ] /F 3 /Name /A#20B >>");
    item.replaceKey("/Parent", outline);
    item.replaceKey("/Dest", QPDFObjectHandle::newArray({page, QPDFObjectHandle::newName("/FitH"),
                                                         QPDFObjectHandle::newInteger(700)}));
    outline.replaceKey("/First", item);
    outline.replaceKey("/Last", item);
    QPDFObjectHandle annotation = builder.Object(
        "<< /Type /Annot /Subtype /Link /Rect [ 72.5 700 144 712.25 ] /Border [ 0 0 0 ] "
        "/A << /S /URI /URI (http://example.com/a\\(b\\)) >> /Empty << >> /No null >>");
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));
    builder.Pdf().getRoot().replaceKey("/Outlines", outline);
    builder.Pdf().getRoot().replaceKey("/Names",
                                       QPDFObjectHandle::newDictionary({{"/Dests", leaf}}));
    builder.Object("42");
    builder.Object("-7.125");
    builder.Object("(lone)");
    builder.Object("/Lone");
    builder.Object("true");
    std::string bytes = builder.SaveToString();

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // processMemoryFile() reads from `bytes` without copying it, so `bytes` must outlive `pdf`; it
    // is declared first and so is destroyed later.
    pdf.processMemoryFile("objects", bytes.data(), bytes.size());
    std::map<int, std::vector<int>> streams; // object stream → its objects
    for (auto& [og, entry] : pdf.getXRefTable()) {
        // Type 2 marks an object kept in an object stream; its entry names that stream instead of
        // an offset in the file.
        if (entry.getType() == 2) {
            streams[entry.getObjStreamNumber()].push_back(og.getObj());
        }
    }
    ASSERT_FALSE(streams.empty());
    int objects = 0;
    for (auto& [number, members] : streams) {
        QPDFObjectHandle stream = pdf.getObject(number, 0);
        std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
        std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        // The decoded stream begins with pairs of object number and offset, and the offsets count
        // from /First. With /First 20 and the pair `12 15`, object 12 starts at byte 35.
        size_t first = static_cast<size_t>(stream.getDict().getKey("/First").getIntValue());
        // Only the header is read as pairs. With the whole text, an object that begins with
        // integers could be taken for further pairs.
        std::istringstream header(text.substr(0, first));
        int objectNumber = 0;
        size_t offset = 0;
        while (header >> objectNumber >> offset) {
            SCOPED_TRACE("object " + std::to_string(objectNumber));
            // `pdf` is passed rather than the fixture's document, so references resolve in the
            // file the text came from. Giving up is a failure here, since these are objects as
            // qpdf itself writes them.
            EXPECT_TRUE(Compare(pdf, text, first + offset)) << text.substr(first + offset, 200);
            ++objects;
        }
    }
    // Guards against passing with hardly any objects compared.
    EXPECT_GT(objects, 15);
}

} // namespace
} // namespace quorvix::test
