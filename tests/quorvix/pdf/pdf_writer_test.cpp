/*
 * Checks that PDF values and whole PDF files come out as the expected bytes and read back equal,
 * through qpdf and through the library's own reader. One table of values feeds the exact-text,
 * qpdf and round-trip tests; the last adds random input from a fixed seed. The writer tests follow
 * one order of calls: reserve numbers, write objects and streams, then finish with the trailer
 * entries, while a sink collects the bytes. Helpers build the same file again, so that runs with
 * workers, threads or a failing sink can be compared with a plain one. Other tests break the order
 * on purpose.
 */
#include "quorvix/pdf/writer.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/platform/platform_file.h"
#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/read/file_document.h"
#include "quorvix/read/value_parser.h"
#include "tests/quorvix/pdf_fixture.h"
#include "tests/quorvix/value_support.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorvix::test {
namespace {

// Starts from an empty string, so the result is exactly what AppendValue wrote for this one value.
// The exact-text, qpdf and round-trip tests all get their text here.
std::string Text(const TValue& value) {
    std::string out;
    AppendValue(value, out);
    return out;
}

struct TValueCase {
    // Goes into SCOPED_TRACE, so a failure inside a loop over the table says which row it belongs
    // to.
    const char* Label;
    TValue Value;
    std::string Expected; // the text AppendValue writes
};

// Shared by three tests, so a new row is checked for its exact text, for qpdf's reading and for
// the library reader's. In names, a byte outside the printable range, a space, # or a delimiter
// becomes # and two upper-case hex digits. A space between tokens appears only where they would
// run together: the empty name before 5 gives "/ 5", since "/5" would be a name, while two names
// need none.
std::vector<TValueCase> ValueCases() {
    using namespace std::string_literals;
    // Strings take the shorter of two forms, counting four characters for a byte in octal and two
    // for each byte in hex. For 8 bytes with 3 binary that is 5 + 12 = 17 against 16, so hex; for
    // 9 bytes with 3 binary it is 18 against 18, and the tie stays literal. Octal escapes have all
    // three digits, because a shorter one would swallow a digit that follows: NUL and then "12"
    // must be \00012.
    return {
        {"null", TValue(), "null"},
        {"true", TValue::Boolean(true), "true"},
        {"false", TValue::Boolean(false), "false"},
        {"zero", Int(0), "0"},
        {"negative", Int(-42), "-42"},
        {"largest", Int(INT64_MAX), "9223372036854775807"},
        {"smallest", Int(INT64_MIN), "-9223372036854775808"},
        {"real", TValue::Real("0.5"), "0.5"},
        {"real without a leading digit", TValue::Real("-.25"), "-.25"},
        {"real with a trailing point", TValue::Real("12."), "12."},
        {"real from a number", TValue::Real(-3.14159, 3), "-3.142"},
        {"name", Name("Type"), "/Type"},
        {"empty name", Name(""), "/"},
        {"name with a space", Name("A B"), "/A#20B"},
        {"name with #", Name("A#B"), "/A#23B"},
        {"name of delimiters", Name("()<>[]{}/%"), "/#28#29#3C#3E#5B#5D#7B#7D#2F#25"},
        {"name with control bytes", Name("a\tb\x7F"), "/a#09b#7F"},
        {"non-ASCII name", Name("Caf\xC3\xA9"), "/Caf#C3#A9"},
        {"name of every other printable byte", Name("!\"$&'*+,-.:;=?@AZaz09^_`|~"),
         "/!\"$&'*+,-.:;=?@AZaz09^_`|~"},
        {"string", String("Hello"), "(Hello)"},
        {"empty string", String(""), "()"},
        {"string with parentheses", String("a(b)c)("), "(a\\(b\\)c\\)\\()"},
        {"string with backslashes", String("C:\\dir\\"), "(C:\\\\dir\\\\)"},
        {"string with line ends", String("1\r\n2\n3\r"), "(1\\r\\n2\\n3\\r)"},
        {"string with tab, backspace, form feed", String("\t\b\f"), "(\\t\\b\\f)"},
        {"string with a few binary bytes", String("caf\xE9 \x01"s), "(caf\\351 \\001)"},
        {"string of a NUL before a digit",
         String("x\0"
                "12"s),
         "(x\\00012)"},
        {"mostly binary string", String("\x00\x01\xFF\x80"s), "<0001FF80>"},
        {"UTF-16 string", String("\xFE\xFF\x00H\x00i"s), "<FEFF00480069>"},
        {"string asked for in hex", TValue::HexString("ab(c"), "<61622863>"},
        // Hex when it is shorter: 3 of 8 bytes take "\ooo"; at 3 of 9 both forms are as long.
        {"over a third binary", String("abcde\x01\x02\x03"s), "<6162636465010203>"},
        {"a third binary", String("abcdef\x01\x02\x03"s), "(abcdef\\001\\002\\003)"},
        {"reference", Ref(12), "12 0 R"},
        {"reference of another generation", Ref(7, 3), "7 3 R"},
        {"empty array", TValue::Array(), "[]"},
        {"array", TValue::Array({Int(0), Int(0), TValue::Real("612.5"), Int(792)}),
         "[0 0 612.5 792]"},
        {"nested arrays", TValue::Array({TValue::Array({Int(1)}), TValue::Array(), Name("N")}),
         "[[1][]/N]"},
        {"the empty name before a number", TValue::Array({Name(""), Int(5), Name(""), Name("")}),
         "[/ 5//]"},
        {"empty dictionary", TValue::Dictionary(), "<<>>"},
        {"dictionary", Dict({{"Type", Name("Page")}, {"Parent", Ref(2)}}),
         "<</Type/Page/Parent 2 0 R>>"},
        {"nested dictionaries",
         Dict({{"A B", Dict({{"S", Name("GoTo")}, {"D", TValue::Array({Ref(3), Name("Fit")})}})},
               {"T", String("x)")}}),
         "<</A#20B<</S/GoTo/D[3 0 R/Fit]>>/T(x\\))>>"},
    };
}

TEST(AppendValue, WritesEachKindCompactly) {
    for (const TValueCase& entry : ValueCases()) {
        SCOPED_TRACE(entry.Label);
        EXPECT_EQ(Text(entry.Value), entry.Expected);
    }
}

// A content stream's text in a single-byte font: the same form as the file's strings, spelled
// as content streams here have always spelled it.
TEST(AppendString, FontTextTakesTheFormOfTheFilesStrings) {
    // Each row gives one byte string and both of its spellings. They agree on literal or hex but
    // not on detail: font text keeps bytes from 0xA0 up as they are and writes hex in lower case,
    // while the default spelling is pure ASCII with upper-case hex.
    struct TCase {
        const char* Label;
        std::string Bytes;
        const char* FontText;
        const char* Ascii;
    };
    // The choice of form counts a high byte as four characters even where font text writes it raw.
    // The last row has 7 bytes, 3 of them high: 4 + 12 = 16 against 14 in hex, so both spellings
    // turn to hex although the raw literal would be shorter. With 10 bytes, 3 of them high, it is
    // 7 + 12 = 19 against 20, and both stay literal.
    const TCase cases[] = {
        {"ASCII", "Back (to) \\ it", "(Back \\(to\\) \\\\ it)", "(Back \\(to\\) \\\\ it)"},
        {"Latin letters as they are",
         "Zur\xFC"
         "ck",
         "(Zur\xFC"
         "ck)",
         "(Zur\\374ck)"},
        {"the bytes 0x80..0x9F in octal", "\x93q\x94 abcdefgh", "(\\223q\\224 abcdefgh)",
         "(\\223q\\224 abcdefgh)"},
        // 3 of 10 bytes outside ASCII: literal, the shorter.
        {"between a fifth and a third", "\xC4\xD6\xDC abcdef", "(\xC4\xD6\xDC abcdef)",
         "(\\304\\326\\334 abcdef)"},
        {"over a third", "\xC4\xD6\xDC abc", "<c4d6dc20616263>", "<C4D6DC20616263>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::string fontText;
        AppendString(c.Bytes, false, fontText, TStringSpelling::FontText);
        EXPECT_EQ(fontText, c.FontText);
        std::string ascii;
        AppendString(c.Bytes, false, ascii);
        EXPECT_EQ(ascii, c.Ascii);
        // The default spelling must be the one a string value gets from AppendValue, so the two
        // ways of writing a string cannot drift apart.
        EXPECT_EQ(ascii, Text(String(c.Bytes)));
        // Whatever spelling is chosen, a PDF parser has to get the original bytes back. Raw high
        // bytes and lower-case hex digits are both valid PDF.
        EXPECT_EQ(QPDFObjectHandle::parse(fontText).getStringValue(), c.Bytes);
    }
}

TEST(AppendValue, WritesWhatQpdfReadsBackAsTheSameValue) {
    // An empty document gives the parser a context: without one, qpdf cannot parse the rows that
    // hold references such as "12 0 R".
    QPDF pdf;
    pdf.emptyPDF();
    for (const TValueCase& entry : ValueCases()) {
        SCOPED_TRACE(entry.Label);
        std::string text = Text(entry.Value);
        // A number after the value shows that qpdf's reading of it ends where it should.
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(&pdf, "[" + text + " 4711]");
        // These two stop the test when the text did not parse as exactly two items; reading items
        // from anything else would only bury the real failure under others.
        ASSERT_TRUE(parsed.isArray());
        ASSERT_EQ(parsed.getArrayNItems(), 2);
        // qpdf keeps dictionary keys sorted and not in the order written, so the expected value
        // has its keys sorted before the two are compared.
        EXPECT_EQ(FromQpdf(parsed.getArrayItem(0)), SortedKeys(entry.Value)) << text;
        EXPECT_EQ(parsed.getArrayItem(1).getIntValue(), 4711);
    }
}

// Reads `text` whole with the library's reader; false when it does not read or leaves a rest.
bool ReadWhole(const std::string& text, TValue& value) {
    size_t at = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // Success of the parser is not enough: it may stop after a first value, as in "1 0 R x".
    // Requiring the position to be at the end turns such text away, so that the round trip
    // compares the whole text and not just its start.
    return ParseValue(bytes, text.size(), at, value, true) && at == text.size();
}

// Text that the reader may take or not: pieces of PDF's syntax, strung together at random.
std::string RandomText(std::mt19937& random) {
    // Static, so the list is built once and not for each of the 200000 texts. The NUL piece needs
    // the length constructor, because a string made from the literal "\0" would be empty.
    static const std::vector<std::string> pieces = {"/",
                                                    "/a",
                                                    "#",
                                                    "#41",
                                                    "#2F",
                                                    "#zz",
                                                    "#00",
                                                    "(",
                                                    ")",
                                                    "\\",
                                                    "\\(",
                                                    "\\r",
                                                    "\\n",
                                                    "\\053",
                                                    "\\\n",
                                                    "\r",
                                                    "\n",
                                                    "\r\n",
                                                    "\t",
                                                    "\f",
                                                    std::string(1, '\0'),
                                                    "\x7F",
                                                    "\x80",
                                                    "\xFF",
                                                    "<",
                                                    ">",
                                                    "<<",
                                                    ">>",
                                                    "<4",
                                                    "1>",
                                                    "<FEFF00>",
                                                    "[",
                                                    "]",
                                                    "{",
                                                    " ",
                                                    "  ",
                                                    "%c\n",
                                                    "0",
                                                    "1",
                                                    "-",
                                                    "+",
                                                    ".",
                                                    "5.",
                                                    "-.5",
                                                    "+.25",
                                                    "99999999999999999999",
                                                    "-9223372036854775808",
                                                    "R",
                                                    "1 0 R",
                                                    "2 7 R",
                                                    "true",
                                                    "false",
                                                    "null",
                                                    "e",
                                                    "E",
                                                    "x"};
    std::string text;
    // One to twelve pieces, drawn with repeats. The loop count is never zero, so the text is never
    // empty.
    for (uint32_t n = static_cast<uint32_t>(random() % 12) + 1; n > 0; --n) {
        text += pieces[random() % pieces.size()];
    }
    return text;
}

// A value of any shape the reader makes: names of any bytes but NUL, strings of any bytes,
// reals as they may be written, dictionaries without null values.
TValue RandomValue(std::mt19937& random, int depth) {
    // Gives zero to five bytes from the shared generator, so empty names and strings come up too.
    // In a name a NUL is replaced by N, which keeps the length; strings keep their NULs.
    auto bytes = [&](bool name) {
        std::string text;
        for (uint32_t n = static_cast<uint32_t>(random() % 6); n > 0; --n) {
            char c = static_cast<char>(random() % 256);
            text += name && c == '\0' ? 'N' : c;
        }
        return text;
    };
    static const std::vector<std::string> reals = {"0.5",  "-.25", "12.",     "+.5",
                                                   "-0.0", ".0",   "3.14159", "100000.000001"};
    // Cases 0 to 6 are values without children, 7 is an array and 8, reached through default, a
    // dictionary. From depth 4 on only the first seven can be drawn, which ends the recursion: a
    // value at depth 4 has no items of its own.
    switch (random() % (depth < 4 ? 9 : 7)) {
    case 0:
        return TValue();
    case 1:
        return TValue::Boolean(random() % 2 == 0);
    case 2:
        // The generator gives 0 to 4294967295; taking away 2147483648 centres that on zero, so
        // negative integers are as frequent as positive ones. The cast to 64 bits must come before
        // the subtraction, or the unsigned arithmetic would wrap.
        return Int(static_cast<int64_t>(random()) - (int64_t{1} << 31));
    case 3:
        return TValue::Real(reals[random() % reals.size()]);
    case 4:
        return String(bytes(false));
    case 5:
        return Name(bytes(true));
    case 6:
        // Numbers run from 1 to 1000, because object 0 is not a valid target of a reference, and
        // generations from 0 to 2.
        return Ref(static_cast<int32_t>(random() % 1000) + 1, static_cast<int32_t>(random() % 3));
    case 7: {
        TArray items;
        for (uint32_t n = static_cast<uint32_t>(random() % 4); n > 0; --n) {
            items.push_back(RandomValue(random, depth + 1));
        }
        return TValue::Array(std::move(items));
    }
    default: {
        TDictionary entries;
        for (uint32_t n = static_cast<uint32_t>(random() % 4); n > 0; --n) {
            TValue item = RandomValue(random, depth + 1);
            // A null entry in a dictionary means the same as no entry in PDF. One that was kept
            // might not come back from the reader and would make the comparison fail, so it is
            // dropped and the dictionary just gets smaller.
            if (!item.IsNull()) {
                entries.Set(bytes(true), std::move(item));
            }
        }
        return TValue::Dictionary(std::move(entries));
    }
    }
}

TEST(AppendValue, EveryValueTheReaderTakesIsWrittenSoThatItReadsBackTheSame) {
    // A fixed seed gives the same sequence on each run, so a failure can be repeated. Both halves
    // of the test draw from this one generator, so changing the number of texts also changes the
    // random values after them.
    std::mt19937 random(28);
    // Text the reader takes, as it reads it, written and read again.
    size_t taken = 0;
    for (int n = 0; n < 200000; ++n) {
        std::string text = RandomText(random);
        TValue read;
        // Most random text is not a value, and refusing it is correct here; only text that was
        // accepted has to survive being written and read again.
        if (!ReadWhole(text, read)) {
            continue;
        }
        ++taken;
        std::string written = Text(read);
        TValue again;
        // Both texts go into the message because they usually differ in spelling: "+.25" or "\053"
        // may be written another way, and only the values must be equal.
        ASSERT_TRUE(ReadWhole(written, again)) << "read: " << text << "\nwritten: " << written;
        ASSERT_TRUE(again == read) << "read: " << text << "\nwritten: " << written;
    }
    EXPECT_GT(taken, 1000u); // the pieces make values often enough to mean something
    // Values of every shape, and every value of the table above.
    std::vector<TValue> values;
    for (int n = 0; n < 20000; ++n) {
        values.push_back(RandomValue(random, 0));
    }
    for (const TValueCase& entry : ValueCases()) {
        values.push_back(entry.Value);
    }
    for (const TValue& value : values) {
        std::string written = Text(value);
        TValue again;
        ASSERT_TRUE(ReadWhole(written, again)) << written;
        ASSERT_TRUE(again == value) << written;
    }
}

TEST(AppendValue, AppendsToWhatIsThere) {
    // The string already holds text, so a version of AppendValue that cleared or replaced its
    // output would be caught.
    std::string out = "1 0 obj\n";
    AppendValue(Name("X"), out);
    EXPECT_EQ(out, "1 0 obj\n/X");
}

// A sink that fails on its `failAt`th Put, as a full disk would.
class TFailingSink : public TByteSink {
public:
    // Counting starts at 1, so 0 means a sink that does not fail and only counts its Puts.
    explicit TFailingSink(int failAt) : FailAt(failAt) {}
    void Put(const char* data, size_t length) override {
        // The count goes on after the failure, so just one Put throws and later ones would
        // succeed. The throw comes before the bytes are stored, so Bytes holds what earlier Puts
        // delivered and nothing of the failed one.
        if (++Puts == FailAt) {
            throw TQuorvixError(QUORVIX_E_WRITE);
        }
        Bytes.append(data, length);
    }
    int Puts = 0;
    int FailAt;
    std::string Bytes;
};

// A catalog, a page tree of two pages with content streams (the second written in parts and
// bigger than the writer's blocks), a font, and document information.
struct TSmallDocument {
    // Kept after Write so that a test can compare it with the stream read back from the file. Each
    // call to Write builds it afresh, so one document can be written many times.
    std::string Content2;

    void Write(TPdfWriter& writer) {
        // All numbers are reserved before anything is written, because the objects refer to each
        // other both ways: the page tree names its pages and each page names its parent. Finish
        // requires every number taken here to have been written.
        TRef catalog = writer.Reserve();
        TRef pages = writer.Reserve();
        TRef page1 = writer.Reserve();
        TRef page2 = writer.Reserve();
        TRef content1 = writer.Reserve();
        TRef content2 = writer.Reserve();
        TRef font = writer.Reserve();
        TRef info = writer.Reserve();
        writer.Write(catalog, Dict({{"Type", Name("Catalog")}, {"Pages", Ref(pages.Number)}}));
        writer.Write(pages,
                     Dict({{"Type", Name("Pages")},
                           {"Kids", TValue::Array({Ref(page1.Number), Ref(page2.Number)})},
                           {"Count", Int(2)},
                           {"MediaBox", TValue::Array({Int(0), Int(0), Int(200), Int(200)})}}));
        TValue resources = Dict({{"Font", Dict({{"F1", Ref(font.Number)}})}});
        writer.Write(page1, Dict({{"Type", Name("Page")},
                                  {"Parent", Ref(pages.Number)},
                                  {"Resources", resources},
                                  {"Contents", Ref(content1.Number)}}));
        writer.Write(page2, Dict({{"Type", Name("Page")},
                                  {"Parent", Ref(pages.Number)},
                                  {"Resources", TValue::Dictionary()},
                                  {"Contents", Ref(content2.Number)}}));
        // Written before the page refers to it, with a /Length of its own that is replaced.
        writer.WriteStream(
            content1, Entries({{"Length", Int(1)}}),
            "1 0 0 rg 50 50 100 100 re f 0 1 0 rg BT /F1 12 Tf 10 10 Td (Hi\\)) Tj ET");
        // Blue, after 70 KiB of comments, in parts of every size.
        Content2 = std::string(70 * 1024, '%');
        for (size_t at = 1000; at < Content2.size(); at += 1000) {
            Content2[at] = '\n';
        }
        // The line end in front closes the last comment line. Without it the painting operators
        // would be part of that comment and the second page would stay blank.
        Content2 += "\n0 0 1 rg 20 20 60 60 re f\n";
        // The length is given before any data, so the content has to be complete by now. It is
        // 71680 + 27 = 71707 bytes.
        writer.BeginStream(content2, TDictionary(), static_cast<int64_t>(Content2.size()));
        size_t at = 0;
        // An empty part must be harmless, one byte and 100 bytes fit easily in a block, and 66560
        // bytes is more than a block holds. Together they are 66661 bytes, which leaves 5046 for
        // the last call; the sum has to match the announced length exactly.
        for (size_t part : {size_t{0}, size_t{1}, size_t{100}, size_t{65 * 1024}}) {
            writer.StreamBytes(Content2.data() + at, part);
            at += part;
        }
        writer.StreamBytes(Content2.data() + at, Content2.size() - at);
        writer.EndStream();
        writer.Write(font, Dict({{"Type", Name("Font")},
                                 {"Subtype", Name("Type1")},
                                 {"BaseFont", Name("Helvetica")}}));
        writer.Write(info, Dict({{"Title", String("A (small) test")}}));
        writer.Finish(Entries({{"Root", Ref(catalog.Number)}, {"Info", Ref(info.Number)}}));
    }
};

TEST(Value, ACopyChangesApartFromItsOriginal) {
    const TValue original = TValue::Dictionary(
        Entries({{"Kids", TValue::Array({TValue::Integer(1), TValue::Integer(2)})},
                 {"Type", TValue::Name("Pages")}}));
    TValue copy = original;
    EXPECT_EQ(copy, original);
    // Replaces a key in the copy. The original is looked at only after all edits, so sharing
    // storage between the two is fine until one of them is changed.
    copy.EditDict().Set("Type", TValue::Name("Page"));
    TValue kids = copy.Get("Kids");
    kids.EditItems().push_back(TValue::Integer(3));
    // Get gave a value that was then changed on its own, so the longer array has to be set back to
    // reach the copy. The original must keep its two items while the copy has three.
    copy.EditDict().Set("Kids", kids);
    EXPECT_EQ(original.Get("Type"), TValue::Name("Pages"));
    EXPECT_EQ(original.Get("Kids").Items().size(), 2u);
    EXPECT_EQ(copy.Get("Kids").Items().size(), 3u);
    // An item changed through a copy of the array, after another copy was taken of it.
    TValue array = original.Get("Kids");
    TValue again = array;
    // Three values may share the items here: the dictionary's, this one and the second copy. The
    // edit must detach only this one, so the other two still show 1 in the first place.
    array.EditItems()[0] = TValue::Integer(10);
    EXPECT_EQ(again.Items()[0], TValue::Integer(1));
    EXPECT_EQ(original.Get("Kids").Items()[0], TValue::Integer(1));
    EXPECT_NE(array, again);
}

TEST(MemorySize, CountsWhatAValueHoldsOnTheHeap) {
    // What a cache charges for a value: at least the bytes it holds (a reference takes a few
    // bytes as text, a whole TValue in memory).
    const TValue name = TValue::Name(std::string(1000, 'n'));
    // Comparing with a one-letter name takes out the fixed part of the charge. The names differ by
    // 999 bytes, so the difference has to cover slightly more than the extra letters.
    EXPECT_GE(MemorySize(name), MemorySize(TValue::Name("n")) + 1000);
    TArray refs(500, TValue::Reference(TRef{12, 0}));
    const TValue array = TValue::Array(std::move(refs));
    EXPECT_GE(MemorySize(array), 500 * sizeof(TValue));
    TDictionary entries;
    entries.Set(std::string(40, 'k'), array);
    entries.Set("Name", name);
    const TValue dictionary = TValue::Dictionary(std::move(entries));
    // Besides both values the 40 bytes of the long key must be charged, so that large keys do not
    // escape the count.
    EXPECT_GE(MemorySize(dictionary), MemorySize(array) + MemorySize(name) + 40);
}

TEST(PdfWriter, WritesTheHeaderObjectsTableAndTrailerAsPdfSays) {
    TStringSink sink;
    TPdfWriter writer(sink, "1.4");
    TRef first = writer.Reserve();
    TRef second = writer.Reserve();
    EXPECT_EQ(first, (TRef{1, 0}));
    EXPECT_EQ(second, (TRef{2, 0}));
    // The second object is written first on purpose. The table must list entries by number and not
    // in the order of writing, so its two offsets come out descending: 32 for object 1 and 15 for
    // object 2.
    writer.Write(second, Int(7));
    writer.WriteStream(first, Entries({{"N", Name("x")}}), "abc");
    // Taken before Finish, because the table starts where the last object ended, here at 15 + 17 +
    // 54 = 86. The same number must follow startxref.
    int64_t tableAt = writer.Offset();
    writer.Finish(Entries({{"Root", Ref(2)}}));
    // The second line is a comment of four bytes above 0x7F, the usual sign to other programs that
    // the file is binary.
    std::string header = "%PDF-1.4\n%\xBF\xF7\xA2\xFE\n";
    std::string object2 = "2 0 obj\n7\nendobj\n";
    std::string object1 = "1 0 obj\n<</N/x/Length 3>>\nstream\nabc\nendstream\nendobj\n";
    std::string offset2 = std::to_string(header.size());
    std::string offset1 = std::to_string(header.size() + object2.size());
    EXPECT_EQ(tableAt, static_cast<int64_t>(header.size() + object2.size() + object1.size()));
    // Each entry is exactly 20 bytes, with offsets padded to ten digits and a two-byte line end,
    // since readers find an entry by multiplying its number by 20. Entry 0 heads the list of free
    // objects. /Size is 3, one more than the highest number, and stands after the caller's
    // entries, as /Length does in the stream.
    EXPECT_EQ(sink.Bytes, header + object2 + object1 + "xref\n0 3\n" + "0000000000 65535 f\r\n" +
                              std::string(10 - offset1.size(), '0') + offset1 + " 00000 n\r\n" +
                              std::string(10 - offset2.size(), '0') + offset2 + " 00000 n\r\n" +
                              "trailer\n<</Root 2 0 R/Size 3>>\nstartxref\n" +
                              std::to_string(tableAt) + "\n%%EOF\n");
    EXPECT_EQ(writer.Offset(), static_cast<int64_t>(sink.Bytes.size()));
}

TEST(PdfWriter, HandsEachObjectToTheSinkInOnePut) {
    // With 0 the sink does not throw and serves as a counter of Puts.
    TFailingSink sink(0);
    TPdfWriter writer(sink, "1.7");
    EXPECT_EQ(sink.Puts, 1); // the header
    TRef ref = writer.Reserve();
    writer.Write(ref, Dict({{"A", TValue::Array({Int(1), Int(2)})}, {"B", String("x")}}));
    EXPECT_EQ(sink.Puts, 2);
    writer.WriteStream(writer.Reserve(), TDictionary(), "small data");
    EXPECT_EQ(sink.Puts, 3);

    // Stream data in small pieces goes on in blocks.
    writer.BeginStream(writer.Reserve(), TDictionary(), 100'000);
    const std::string piece(100, 'x');
    for (int i = 0; i < 1000; ++i) {
        writer.StreamBytes(piece.data(), piece.size());
    }
    writer.EndStream();
    // The stream's 100000 bytes and its frame took two Puts, where one for each piece would have
    // made a thousand. The exact count depends on the writer's block size, so a change of that
    // size shows up here.
    EXPECT_EQ(sink.Puts, 5);
    EXPECT_EQ(writer.Offset(), static_cast<int64_t>(sink.Bytes.size()));
}

TEST(PdfWriter, WritesADocumentThatQpdfChecksAndPdftoppmRenders) {
    TStringSink sink;
    TPdfWriter writer(sink, "1.7");
    TSmallDocument document;
    document.Write(writer);

    QPDF pdf;
    // qpdf reads from this buffer without copying it, so the sink has to outlive the document.
    pdf.processMemoryFile("written", sink.Bytes.data(), sink.Bytes.size());
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pdf.getPDFVersion(), "1.7");
    EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getStringValue(), "A (small) test");
    auto content2 = pages[1].getObjectHandle().getKey("/Contents").getStreamData();
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(content2->getBuffer()), content2->getSize()),
        document.Content2);
    EXPECT_FALSE(pdf.anyWarnings()); // the table was read as it is, not rebuilt

    TTempDir dir;
    fs::path path = dir / "written.pdf";
    WriteFileBytes(path, sink.Bytes);
#ifndef _WIN32
    // The path is quoted for the shell in case it has spaces. Error output is joined to standard
    // output because warnings go there, and the checks below search both.
    std::string command = "qpdf --check '" + path.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t n = 0;
    // Reads to the end before closing the pipe, so that the command can write all it has to say
    // and finish by itself.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        output.append(chunk, n);
    }
    // A status of 0 means that the command ran and exited with 0. If the qpdf program is not
    // installed the shell reports a failure, and the test fails here with its message.
    EXPECT_EQ(::pclose(pipe), 0) << output;
    EXPECT_NE(output.find("No syntax or stream encoding errors found"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;

    TPixelBox red = RenderedBox(path, 1, 0xFF0000);
    ASSERT_TRUE(red.Found);
    // 50..150 of a 200-point page at 36 dpi (half a pixel a point), from the bottom.
    EXPECT_NEAR(red.Left, 25, 1);
    EXPECT_NEAR(red.Right, 75, 1);
    // Rows count from the top. The page is 100 pixels high and the rectangle's lower edge is 50
    // points, or 25 pixels, above the bottom, so it lies at row 75. The text on the page is green
    // and does not widen the red box.
    EXPECT_NEAR(red.Bottom, 75, 1);
    TPixelBox blue = RenderedBox(path, 2, 0x0000FF);
    ASSERT_TRUE(blue.Found);
    // The blue square covers 20 to 80 points, so 10 to 40 pixels. Finding it also shows that the
    // operators after 70 KiB of comments were reached.
    EXPECT_NEAR(blue.Left, 10, 1);
    EXPECT_NEAR(blue.Right, 40, 1);
#endif
}

TEST(PdfWriter, WhatItWritesInObjectStreamsItsReaderReadsBack) {
    // Objects as large as the reader takes in a file of its own: many of a megabyte, which
    // together pass what it takes of one object stream; a string of parentheses that, each one
    // escaped, would pass what it takes of one object; and one of every byte.
    const size_t many = 34;
    std::vector<TValue> values;
    for (size_t n = 0; n < many; ++n) {
        values.push_back(
            Dict({{"N", Int(static_cast<int64_t>(n))},
                  {"S", String(std::string(1000000, static_cast<char>('a' + n % 26)))}}));
    }
    // Half of 33 MiB is 17301504, so the string holds 34603008 parentheses, the opening ones all
    // before the closing ones. With a backslash before each it would take 66 MiB.
    const size_t half = (size_t{33} << 20) / 2;
    values.push_back(Dict({{"P", String(std::string(half, '(') + std::string(half, ')'))}}));
    std::string bytes;
    for (size_t n = 0; n < (size_t{2} << 20); ++n) {
        // As 7 and 256 have no common factor, the product runs through all 256 byte values before
        // it repeats. The bytes therefore include parentheses, backslashes, line ends and NUL.
        bytes += static_cast<char>((n * 7) % 256);
    }
    // The second string begins with a closing parenthesis and ends with an opening one, so its
    // parentheses do not pair up and cannot all be left bare.
    values.push_back(TValue::Array({String(bytes), String(")(" + bytes + "(")}));
    values.push_back(Dict({{"Small", Name("x")}}));

    TTempDir dir;
    fs::path path = dir / "written.pdf";
    std::vector<TRef> refs;
    {
        TStringSink sink;
        TPdfWriter writer(sink, "1.7", TWriterOptions{.ObjectStreams = true});
        for (const TValue& value : values) {
            refs.push_back(writer.Reserve());
            writer.Write(refs.back(), value);
        }
        // The last value is the small dictionary, so /Root names a dictionary and not the array
        // before it.
        writer.Finish(Entries({{"Root", Ref(refs.back().Number)}}));
        WriteFileBytes(path, sink.Bytes);
    }
    TReadOnlyFile file(path);
    TFileDocument document(file, "written.pdf");
    for (size_t n = 0; n < values.size(); ++n) {
        SCOPED_TRACE(n);
        TObject object = document.Read(refs[n]);
        // Compared through EXPECT_TRUE, because EXPECT_EQ would print both values on failure, and
        // these are megabytes long.
        EXPECT_TRUE(object.Value == values[n]);
    }
}

// Writes objects small and large, in object streams, with streams of their own between them:
// enough object streams, and large enough ones, that some wait for those after them to end.
// `last`, when given, is set to the number of the last object, one of N 1199.
std::string WriteManyObjects(TWorkerPool* workers, TRef* last = nullptr) {
    TStringSink sink;
    TPdfWriter writer(sink, "1.7", TWriterOptions{.ObjectStreams = true, .Workers = workers});
    std::vector<TRef> refs;
    for (int n = 0; n < 1200; ++n) {
        refs.push_back(writer.Reserve());
        // Tested before the multiples of 50, so n = 0, which is both, becomes a stream. There are
        // 13 such streams, at 0, 97 and so on up to 1164.
        if (n % 97 == 0) {
            writer.WriteStream(refs.back(), TDictionary{},
                               std::string(static_cast<size_t>(1000 + n), 'x'));
        } else if (n % 50 == 0) {
            // About 0.9 MiB of text, two in an object stream: three such streams waiting
            // hold more than the writer keeps waiting.
            std::string text(900000, static_cast<char>('a' + n % 26));
            // Puts a mark at a place that depends on n, so that texts with the same letter still
            // differ. 50 and 700 both give letter 24 of the alphabet counted from 0, but their
            // marks stand at 350 and 4900; text put in the wrong object stream is then noticed.
            text[static_cast<size_t>(n) * 7] = '!';
            writer.Write(refs.back(), String(text));
        } else {
            // /Next is just a number made from n, and need not be the number of the object written
            // next. For n = 1199 it is 1201, which the test checks literally.
            writer.Write(refs.back(), Dict({{"N", Int(n)}, {"Next", Ref(n + 2)}}));
        }
    }
    writer.Finish(Entries({{"Root", Ref(refs.front().Number)}}));
    if (last != nullptr) {
        *last = refs.back();
    }
    return sink.Bytes;
}

TEST(PdfWriter, ObjectStreamsCompressedOnWorkersGiveTheSameBytes) {
    TRef last;
    const std::string inline_ = WriteManyObjects(nullptr, &last);
    // A pool made with 0 is not the same as no pool: the writer gets a pointer in one case and
    // null in the other, and both must give the same file. With several workers object streams may
    // be finished out of turn, yet must be placed in the order of the plain run.
    for (int workers : {0, 1, 2, 5}) {
        SCOPED_TRACE(workers);
        TWorkerPool pool(workers);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing two large files.
        EXPECT_TRUE(WriteManyObjects(&pool) == inline_);
    }
    // And what they wrote reads back.
    TTempDir dir;
    WriteFileBytes(dir / "many.pdf", inline_);
    TReadOnlyFile file(dir / "many.pdf");
    TFileDocument document(file, "many.pdf");
    EXPECT_TRUE(document.Read(last).Value == Dict({{"N", Int(1199)}, {"Next", Ref(1201)}}));
}

// Writes 250 objects into object streams, a compressed stream of `content` and a compressed
// cross-reference stream, and returns the file; `pages` (when given) gets the objects' numbers.
std::string CompressedFile(const std::string& content, std::vector<int32_t>* pages = nullptr) {
    TStringSink sink;
    TPdfWriter writer(sink, "1.7", TWriterOptions{.ObjectStreams = true, .CompressStreams = true});
    // Reserved first, so it has number 1; the test relies on that when it fetches the stream by
    // number.
    TRef stream = writer.Reserve();
    writer.WriteStream(stream, TDictionary(), content);
    TRef last;
    for (int n = 0; n < 250; ++n) {
        last = writer.Reserve();
        if (pages != nullptr) {
            pages->push_back(last.Number);
        }
        // The text varies without a visible pattern: n = 1 gives "page 919" and n = 2 "page 838".
        // The objects resemble each other enough to compress well but are not copies, so a mix-up
        // shows in /N or /T.
        writer.Write(last, Dict({{"Type", Name("Page")},
                                 {"N", Int(n)},
                                 {"Contents", Ref(stream.Number)},
                                 {"T", String("page " + std::to_string(n * 7919 % 1000))}}));
    }
    writer.Finish(Entries({{"Root", Ref(last.Number)}}));
    return sink.Bytes;
}

// Writers on several threads at once, each compressing its own object streams and streams, write
// what one writer alone writes; zlib (qpdf's) inflates all of it to what was written.
TEST(PdfWriter, WritersOnSeveralThreadsCompressAsOneAlone) {
    std::string content;
    for (int n = 0; n < 3000; ++n) {
        // The two remainders come back together only after 97 * 89 = 8633 lines, so none of these
        // 3000 lines repeats another, though their parts repeat enough to compress well.
        content += std::to_string(n % 97) + " " + std::to_string(n % 89) + " m 10 10 l S\n";
    }
    std::vector<int32_t> pages;
    const std::string alone = CompressedFile(content, &pages);
    std::vector<std::string> written(6);
    {
        std::vector<std::thread> threads;
        for (std::string& file : written) {
            // Each thread writes to its own string, so no lock is needed. The vector must not grow
            // while they run, since they hold references to its elements. Each round overwrites
            // the one before, and the comparison later sees the fifth.
            threads.emplace_back([&file, &content] {
                for (int round = 0; round < 5; ++round) {
                    file = CompressedFile(content);
                }
            });
        }
        for (std::thread& thread : threads) {
            // Every thread has to be joined before its string is read, and before its thread
            // object goes, which would otherwise end the program.
            thread.join();
        }
    }
    for (const std::string& file : written) {
        EXPECT_TRUE(file == alone);
    }
    QPDF pdf;
    pdf.processMemoryFile("written.pdf", alone.data(), alone.size());
    // This level asks qpdf to undo general filters such as Flate, so what comes back is the
    // inflated content.
    std::shared_ptr<Buffer> data = pdf.getObjectByID(1, 0).getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
              content);
    ASSERT_EQ(pages.size(), 250u);
    for (int n = 0; n < 250; ++n) {
        QPDFObjectHandle page = pdf.getObjectByID(pages[static_cast<size_t>(n)], 0);
        // Stops at the first object that is missing or of another kind, since looking up its keys
        // would only add further failures.
        ASSERT_TRUE(page.isDictionary()) << n;
        EXPECT_EQ(page.getKey("/N").getIntValue(), n);
        EXPECT_EQ(page.getKey("/T").getUTF8Value(), "page " + std::to_string(n * 7919 % 1000));
    }
    EXPECT_FALSE(pdf.anyWarnings());
    // Guards against a writer that quietly stores everything uncompressed, which all the checks
    // above would accept.
    EXPECT_LT(alone.size(), content.size() / 2);
}

TEST(PdfWriter, RefusesWhatTheCallerDoesOutOfOrder) {
    struct TCase {
        const char* Label;
        // A plain function pointer is enough because the lambdas capture nothing. EXPECT_THROW
        // accepts an exception from any call in the body, so the calls leading up to the misuse
        // should themselves be correct.
        void (*Misuse)(TPdfWriter& writer);
    };
    const TCase cases[] = {
        {"a reserved object not written at Finish",
         [](TPdfWriter& writer) {
             // One object is complete, so what is left unwritten at Finish is just the second
             // number.
             writer.Write(writer.Reserve(), Int(1));
             writer.Reserve();
             writer.Finish(TDictionary());
         }},
        {"an object written twice",
         [](TPdfWriter& writer) {
             TRef ref = writer.Reserve();
             writer.Write(ref, Int(1));
             writer.Write(ref, Int(1));
         }},
        {"an object not reserved",
         [](TPdfWriter& writer) {
             writer.Write(TRef{1, 0}, Int(1));
         }},
        {"object 0",
         [](TPdfWriter& writer) {
             // A number is reserved first, so 0 is refused for itself and not because the table is
             // empty.
             writer.Reserve();
             writer.Write(TRef{0, 0}, Int(1));
         }},
        {"another generation",
         [](TPdfWriter& writer) {
             TRef ref = writer.Reserve();
             writer.Write(TRef{ref.Number, 1}, Int(1));
         }},
        {"stream data short of its length",
         [](TPdfWriter& writer) {
             // Announces 4 bytes and delivers 3. The length goes in front of the data, so it can
             // no longer be corrected when the stream ends.
             writer.BeginStream(writer.Reserve(), TDictionary(), 4);
             writer.StreamBytes("abc", 3);
             writer.EndStream();
         }},
        {"stream data past its length",
         [](TPdfWriter& writer) {
             writer.BeginStream(writer.Reserve(), TDictionary(), 4);
             writer.StreamBytes("abc", 3);
             writer.StreamBytes("de", 2);
         }},
        {"Finish with a stream open",
         [](TPdfWriter& writer) {
             // A length of 0 is already met, so the stream is not short of data; what is missing
             // is the call that ends it.
             writer.BeginStream(writer.Reserve(), TDictionary(), 0);
             writer.Finish(TDictionary());
         }},
        {"an object while a stream is open",
         [](TPdfWriter& writer) {
             // Reserved before the stream is opened, so the one call made while it is open is the
             // Write.
             TRef other = writer.Reserve();
             writer.BeginStream(writer.Reserve(), TDictionary(), 0);
             writer.Write(other, Int(1));
         }},
        {"stream data outside a stream", [](TPdfWriter& writer) { writer.StreamBytes("a", 1); }},
        {"a stream ended twice",
         [](TPdfWriter& writer) {
             // WriteStream opens and ends the stream by itself, so nothing is left for EndStream
             // to end.
             writer.WriteStream(writer.Reserve(), TDictionary(), "a");
             writer.EndStream();
         }},
        {"a negative length",
         [](TPdfWriter& writer) { writer.BeginStream(writer.Reserve(), TDictionary(), -1); }},
        {"an object after Finish",
         [](TPdfWriter& writer) {
             writer.Finish(TDictionary());
             writer.Reserve();
             writer.Write(TRef{1, 0}, Int(1));
         }},
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Label);
        TStringSink sink;
        // Each case has a writer of its own, because a refused call may leave the writer in a
        // state that would make the next case throw for another reason.
        TPdfWriter writer(sink, "1.7");
        EXPECT_THROW(entry.Misuse(writer), std::logic_error);
    }
}

TEST(PdfWriter, RefusesAVersionThatIsNone) {
    for (const char* version : {"", "1", "1.", ".7", "1.7\n", "1.7 ", "x.y", "1.7.1"}) {
        SCOPED_TRACE(version);
        TStringSink sink;
        EXPECT_THROW({ TPdfWriter writer(sink, version); }, std::invalid_argument);
        // The version must be checked before the header goes out, so a refused writer leaves its
        // sink untouched.
        EXPECT_TRUE(sink.Bytes.empty());
    }
    TStringSink sink;
    TPdfWriter writer(sink, "2.0");
    EXPECT_EQ(sink.Bytes.substr(0, 9), "%PDF-2.0\n");
}

TEST(PdfWriter, PassesTheSinksFailureOnAndIsOfNoUseAfterIt) {
    TSmallDocument document;
    // The file written without failure is the measure for each broken run, which must have
    // delivered a beginning of it.
    TStringSink whole;
    {
        TPdfWriter writer(whole, "1.7");
        document.Write(writer);
    }
    // Every Put of the document fails once, from the header to the trailer.
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        TFailingSink sink(failAt);
        bool failed = false;
        try {
            // The constructor already writes the header, so with failAt = 1 it throws and there is
            // no writer to test further. That failure goes to the outer handler, later ones to the
            // inner.
            TPdfWriter writer(sink, "1.7");
            try {
                document.Write(writer);
            } catch (const TQuorvixError& error) {
                failed = true;
                EXPECT_EQ(error.GetCode(), QUORVIX_E_WRITE);
                // The sink fails only once and would take more data now, so these refusals have to
                // come from the writer itself. Their type differs from the sink's error: the first
                // failure is passed on as it came, and calls after it count as misuse.
                EXPECT_THROW(writer.Write(writer.Reserve(), Int(1)), std::logic_error);
                EXPECT_THROW(writer.Finish(TDictionary()), std::logic_error);
                EXPECT_THROW(writer.StreamBytes("a", 1), std::logic_error);
                EXPECT_THROW(writer.EndStream(), std::logic_error);
            }
        } catch (const TQuorvixError& error) {
            failed = true; // the header
            EXPECT_EQ(error.GetCode(), QUORVIX_E_WRITE);
        }
        if (!failed) {
            // Reaching this point after at least three failing runs shows that the header, the
            // content and the end were each delivered apart, and not the whole file in one Put.
            EXPECT_GT(failAt, 3);
            EXPECT_EQ(sink.Bytes, whole.Bytes);
            break;
        }
        // A failed run must hold less than the whole file, and its bytes must equal the same
        // number of bytes at the start of it: nothing was skipped, repeated or put in another
        // order before the failure.
        EXPECT_LT(sink.Bytes.size(), whole.Bytes.size());
        EXPECT_EQ(whole.Bytes.compare(0, sink.Bytes.size(), sink.Bytes), 0);
    }
}

} // namespace
} // namespace quorvix::test
