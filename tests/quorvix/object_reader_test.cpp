// Reading single objects out of object streams without qpdf parsing the whole stream.
#include "quorvix/object_reader.h"
#include "tests/quorvix/pdf_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <set>

namespace quorvix::test {
namespace {

// A document with objects of every kind, written by qpdf with object streams; with `filler`
// objects more, in several of them.
std::string WithObjectStreams(int filler = 0) {
    TPdfBuilder builder;
    builder.AddPages(2);
    QPDFObjectHandle fillers = QPDFObjectHandle::newArray();
    for (int i = 0; i < filler; ++i) {
        fillers.appendItem(builder.Object("<< /Filler " + std::to_string(i) + " /Text (" +
                                          std::string(static_cast<size_t>(i % 50), 'x') + ") >>"));
    }
    QPDFObjectHandle page = builder.Root().getKey("/Kids").getArrayItem(1);
    QPDFObjectHandle array = builder.Object("[ 1 -2.5 true null /Name (a \\) string) <41ff> ]");
    QPDFObjectHandle nested = builder.Object("<< /Deep << /Deeper [ [ [ 7 ] ] << >> ] >> >>");
    nested.replaceKey("/Array", array);
    nested.replaceKey("/Page", page);
    builder.Object("(a lone string)");
    builder.Object("42");
    builder.Stream("stream data", "<< /Kind /Data >>");
    builder.Pdf().getRoot().replaceKey("/Test", nested);
    builder.Pdf().getRoot().replaceKey("/Fillers", fillers);
    QPDFWriter writer(builder.Pdf());
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::shared_ptr<QPDF> Open(const std::string& bytes,
                           std::shared_ptr<InputSource>* input = nullptr) {
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    auto source = std::make_shared<BufferInputSource>("test", bytes); // a copy
    pdf->processInputSource(source);
    if (input != nullptr) {
        *input = source;
    }
    return pdf;
}

TEST(ObjectReader, ReadsEachObjectAsQpdfDoesWithoutResolvingItsStream) {
    // Told where objects lie by qpdf's table, and by the file's own cross-reference stream.
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "from the file" : "from qpdf's table");
        std::string bytes = WithObjectStreams();
        std::shared_ptr<InputSource> input;
        std::shared_ptr<QPDF> pdf = Open(bytes, &input);
        std::shared_ptr<QPDF> plain = Open(bytes);
        TObjectReader reader(*pdf, fromFile ? input : nullptr);
        int inStreams = 0;
        for (auto& [og, entry] : pdf->getXRefTable()) {
            SCOPED_TRACE(og.unparse(' '));
            QPDFObjectHandle object = pdf->getObject(og);
            QPDFObjectHandle read = reader.Read(object);
            if (entry.getType() == 2) {
                ++inStreams;
                EXPECT_FALSE(read.isIndirect()); // parsed on its own
                EXPECT_EQ(read.unparse(), plain->getObject(og).unparseResolved());
                EXPECT_EQ(reader.Read(object).unparse(), read.unparse()); // asked again
            } else {
                EXPECT_TRUE(read.isIndirect());
                EXPECT_EQ(read.getObjGen(), og);
            }
        }
        EXPECT_GT(inStreams, 5);
        EXPECT_EQ(reader.Catalog().unparse(), plain->getRoot().unparseResolved());
    }
    // Objects of several compressed object streams, asked for in a scattered order, twice: with
    // room for all, and with room for none, so that each stream and object is read again.
    for (TReaderBudgets budgets : {TReaderBudgets{}, TReaderBudgets{1, 1}}) {
        SCOPED_TRACE(budgets.StreamBytes);
        std::string bytes = WithObjectStreams(450);
        std::shared_ptr<InputSource> input;
        std::shared_ptr<QPDF> pdf = Open(bytes, &input);
        std::shared_ptr<QPDF> plain = Open(bytes);
        TObjectReader reader(*pdf, input, budgets);
        std::vector<QPDFObjGen> all;
        std::set<int> streams;
        for (auto& [og, entry] : pdf->getXRefTable()) {
            if (entry.getType() == 2) {
                all.push_back(og);
                streams.insert(entry.getObjStreamNumber());
            }
        }
        EXPECT_GE(streams.size(), 4U);
        std::mt19937 random(7);
        for (int round = 0; round < 2; ++round) {
            std::shuffle(all.begin(), all.end(), random);
            for (QPDFObjGen og : all) {
                QPDFObjectHandle read = reader.Read(pdf->getObject(og));
                EXPECT_FALSE(read.isIndirect()) << og.unparse(' ');
                EXPECT_EQ(read.unparse(), plain->getObject(og).unparseResolved())
                    << og.unparse(' ');
            }
        }
    }
    // A file with a plain cross-reference table has no object streams: all is left to qpdf.
    {
        TPdfBuilder plainBuilder;
        plainBuilder.AddPages(2);
        std::shared_ptr<QPDF> pdf = Open(plainBuilder.SaveToString());
        TObjectReader reader(*pdf);
        for (auto& [og, entry] : pdf->getXRefTable()) {
            EXPECT_TRUE(reader.Read(pdf->getObject(og)).isIndirect()) << og.unparse(' ');
        }
    }
    // A direct object is its own value.
    TPdfBuilder builder;
    TObjectReader reader(builder.Pdf());
    EXPECT_EQ(reader.Read(QPDFObjectHandle::newInteger(3)).getIntValue(), 3);
}

// How a hand-made cross-reference stream is written: compressed or not, with which predictor and,
// for PNG predictors, which filter on each row (-1: each in turn).
struct TXRefEncoding {
    const char* Name;
    bool Flate = false;
    int Predictor = 1;
    int RowFilter = 0;
    bool AsArrays = false; // /Filter and /DecodeParms as one-item arrays
};

// Returns `entries` (rows of `columns` bytes) written as `encoding` says; `dict` gets the keys
// that say so.
std::string Encode(const std::string& entries, int columns, const TXRefEncoding& encoding,
                   std::string& dict) {
    std::string data = entries;
    if (encoding.Predictor >= 10) {
        data.clear();
        auto at = [&entries, columns](size_t row, int i) {
            return row == static_cast<size_t>(-1) || i < 0
                       ? 0
                       : static_cast<unsigned char>(
                             entries[row * static_cast<size_t>(columns) + static_cast<size_t>(i)]);
        };
        for (size_t row = 0; row * static_cast<size_t>(columns) < entries.size(); ++row) {
            int type = encoding.RowFilter >= 0 ? encoding.RowFilter : static_cast<int>(row % 5);
            data += static_cast<char>(type);
            for (int i = 0; i < columns; ++i) {
                int left = at(row, i - 1);
                int up = at(row - 1, i);
                int corner = at(row - 1, i - 1);
                int guess = left + up - corner;
                int paeth = std::abs(guess - left) <= std::abs(guess - up) &&
                                    std::abs(guess - left) <= std::abs(guess - corner)
                                ? left
                            : std::abs(guess - up) <= std::abs(guess - corner) ? up
                                                                               : corner;
                int predicted[] = {0, left, up, (left + up) / 2, paeth};
                data += static_cast<char>((at(row, i) - predicted[type]) & 0xff);
            }
        }
    } else if (encoding.Predictor == 2) {
        for (size_t i = data.size(); i-- > 0;) {
            if (i % static_cast<size_t>(columns) != 0) {
                data[i] = static_cast<char>(data[i] - data[i - 1]);
            }
        }
    }
    std::string parameters;
    if (encoding.Predictor != 1) {
        parameters = "<< /Predictor " + std::to_string(encoding.Predictor) + " /Columns " +
                     std::to_string(columns) + " >>";
    }
    if (encoding.Flate) {
        data = Compressed(data);
        dict += encoding.AsArrays ? " /Filter [ /FlateDecode ]" : " /Filter /FlateDecode";
    }
    if (!parameters.empty()) {
        dict += encoding.AsArrays ? " /DecodeParms [ " + parameters + " ]"
                                  : " /DecodeParms " + parameters;
    }
    return data;
}

// A file whose objects 3, 4 and 5 lie in the object stream 2, written by hand so that the stream
// can be damaged: `dict` is the stream's dictionary without /Length, `data` its data, stored as
// it is or, with `compressed`, with /FlateDecode. `encoding` says how its cross-reference stream
// is written.
std::string HandMadeObjectStream(const std::string& dict, const std::string& data,
                                 const TXRefEncoding& encoding = {"plain"},
                                 bool compressed = false) {
    std::string streamDict = dict;
    std::string stored =
        compressed ? Encode(data, 1, TXRefEncoding{"compressed", true}, streamDict) : data;
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    offsets.push_back(pdf.size());
    pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "2 0 obj\n<< " + streamDict + " /Length " + std::to_string(stored.size()) +
           " >>\nstream\n" + stored + "\nendstream\nendobj\n";
    size_t xref = pdf.size();
    std::string entries;
    auto entry = [&entries](int type, size_t field, int index) {
        AppendXRefEntry(entries, type, field, static_cast<size_t>(index));
    };
    entry(0, 0, 0);
    entry(1, offsets[0], 0);
    entry(1, offsets[1], 0);
    for (int i = 0; i < 3; ++i) {
        entry(2, 2, i);
    }
    entry(1, xref, 0);
    std::string encodingKeys;
    std::string xrefData = Encode(entries, 6, encoding, encodingKeys);
    pdf += "6 0 obj\n<< /Type /XRef /Size 7 /W [ 1 4 1 ] /Root 1 0 R" + encodingKeys + " /Length " +
           std::to_string(xrefData.size()) + " >>\nstream\n" + xrefData +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// HandMadeObjectStream's file with an incremental update after it, whose cross-reference stream
// moves object 4 out of the object stream, frees 5 and adds 8 in a new object stream 7.
// `lengthError` is added to the /Length of the update's cross-reference stream.
std::string WithUpdate(int lengthError = 0) {
    const std::string header = "3 0 4 11 5 21\n";
    std::string pdf =
        HandMadeObjectStream("/Type /ObjStm /N 3 /First " + std::to_string(header.size()),
                             header + "<< /A 1 >> [ 1 2 3 ] (text)");
    size_t previous = pdf.find("6 0 obj");
    size_t four = pdf.size();
    pdf += "4 0 obj\n(moved out)\nendobj\n";
    size_t seven = pdf.size();
    const std::string data = "8 0\n<< /New true >>";
    pdf += "7 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
    size_t xref = pdf.size();
    std::string entries;
    auto entry = [&entries](int type, size_t field, int index) {
        AppendXRefEntry(entries, type, field, static_cast<size_t>(index));
    };
    entry(1, four, 0);  // 4
    entry(0, 0, 1);     // 5
    entry(1, seven, 0); // 7
    entry(2, 7, 0);     // 8
    entry(1, xref, 0);  // 9
    pdf += "9 0 obj\n<< /Type /XRef /Size 10 /W [ 1 4 1 ] /Index [ 4 2 7 3 ] /Root 1 0 R /Prev " +
           std::to_string(previous) + " /Length " +
           std::to_string(static_cast<int>(entries.size()) + lengthError) + " >>\nstream\n" +
           entries + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(ObjectReader, TheNewestCrossReferenceSectionDecidesWhereAnObjectLies) {
    struct TCase {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"intact", WithUpdate()},
        // qpdf finds the stream's end itself and warns; the reader then takes qpdf's table.
        {"stream length too long", WithUpdate(3)},
        {"stream length too short", WithUpdate(-2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "from the file" : "from qpdf's table");
            std::shared_ptr<InputSource> input;
            std::shared_ptr<QPDF> pdf = Open(c.Bytes, &input);
            TObjectReader reader(*pdf, fromFile ? input : nullptr);
            QPDFObjectHandle three = reader.Read(pdf->getObject(3, 0));
            QPDFObjectHandle four = reader.Read(pdf->getObject(4, 0));
            QPDFObjectHandle five = reader.Read(pdf->getObject(5, 0));
            QPDFObjectHandle eight = reader.Read(pdf->getObject(8, 0));
            EXPECT_FALSE(three.isIndirect());
            EXPECT_EQ(three.unparse(), "<< /A 1 >>");
            EXPECT_TRUE(four.isIndirect()); // no longer in the object stream: qpdf's to read
            EXPECT_EQ(four.unparseResolved(), "(moved out)");
            EXPECT_TRUE(five.isNull());
            EXPECT_FALSE(eight.isIndirect());
            EXPECT_EQ(eight.unparse(), "<< /New true >>");
        }
    }
}

TEST(ObjectReader, ReadsCrossReferenceStreamsInEachEncoding) {
    const std::string header = "3 0 4 11 5 21\n";
    const std::string dict = "/Type /ObjStm /N 3 /First " + std::to_string(header.size());
    const std::string data = header + "<< /A 1 >> [ 1 2 3 ] (text)";
    const TXRefEncoding encodings[] = {
        {"plain"},
        {"compressed", true},
        {"PNG, no filter", true, 12, 0},
        {"PNG sub", true, 11, 1},
        {"PNG up", true, 12, 2},
        {"PNG average", true, 13, 3},
        {"PNG Paeth", true, 14, 4},
        {"PNG, a filter per row", true, 15, -1},
        {"PNG up, one-item arrays", true, 12, 2, true},
        {"TIFF predictor", true, 2},
    };
    for (const auto& encoding : encodings) {
        SCOPED_TRACE(encoding.Name);
        std::shared_ptr<InputSource> input;
        std::shared_ptr<QPDF> pdf = Open(HandMadeObjectStream(dict, data, encoding), &input);
        TObjectReader reader(*pdf, input);
        EXPECT_EQ(reader.Read(pdf->getObject(3, 0)).unparse(), "<< /A 1 >>");
        EXPECT_EQ(reader.Read(pdf->getObject(4, 0)).unparse(), "[ 1 2 3 ]");
        EXPECT_EQ(reader.Read(pdf->getObject(5, 0)).unparse(), "(text)");
        EXPECT_TRUE(reader.Catalog().getKey("/Type").isNameAndEquals("/Catalog"));
    }
}

TEST(ObjectReader, ObjectsOfADamagedObjectStreamAreLeftToQpdf) {
    // Objects: 3 at 0, 4 at 11, 5 at 21 after /First.
    const std::string body = "<< /A 1 >> [ 1 2 3 ] (text)";
    const std::string header = "3 0 4 11 5 21\n";
    const std::string first = std::to_string(header.size());
    struct TCase {
        const char* Name;
        std::string Dict, Data;
        std::vector<int> Direct; // objects read on their own; the others are left to qpdf
    } cases[] = {
        {"intact", "/Type /ObjStm /N 3 /First " + first, header + body, {3, 4, 5}},
        {"header not numbers", "/Type /ObjStm /N 3 /First " + first, "3 0 4 x1 5 21\n" + body, {}},
        {"header shorter than its count", "/Type /ObjStm /N 4 /First " + first, header + body, {}},
        {"object missing from the header",
         "/Type /ObjStm /N 2 /First " + first,
         header + body,
         {3, 4}},
        {"object listed twice", "/Type /ObjStm /N 3 /First " + first, "3 0 4 11 3 21\n" + body, {}},
        {"offset past the data",
         "/Type /ObjStm /N 3 /First " + first,
         "3 0 4 11 5 99\n" + body,
         {}},
        {"not an object stream", "/Type /XObject /N 3 /First " + first, header + body, {}},
        {"no count", "/Type /ObjStm /First " + first, header + body, {}},
        {"first past the data", "/Type /ObjStm /N 3 /First 999", header + body, {}},
    };
    for (const auto& c : cases) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (compressed ? ", compressed" : ", stored"));
            std::string bytes = HandMadeObjectStream(c.Dict, c.Data, {"plain"}, compressed);
            std::shared_ptr<QPDF> pdf = Open(bytes);
            std::shared_ptr<QPDF> plain = Open(bytes);
            TObjectReader reader(*pdf);
            for (int number : {5, 3, 4}) {
                SCOPED_TRACE(number);
                bool direct = std::find(c.Direct.begin(), c.Direct.end(), number) != c.Direct.end();
                QPDFObjectHandle read = reader.Read(pdf->getObject(number, 0));
                EXPECT_EQ(!read.isIndirect(), direct);
                EXPECT_EQ(read.unparseResolved(), plain->getObject(number, 0).unparseResolved());
            }
        }
    }
    std::shared_ptr<QPDF> pdf = Open(HandMadeObjectStream(cases[0].Dict, cases[0].Data));
    TObjectReader reader(*pdf);
    EXPECT_EQ(reader.Read(pdf->getObject(3, 0)).unparse(), "<< /A 1 >>");
    EXPECT_EQ(reader.Read(pdf->getObject(4, 0)).unparse(), "[ 1 2 3 ]");
    EXPECT_EQ(reader.Read(pdf->getObject(5, 0)).unparse(), "(text)");
}

TEST(ObjectReader, ObjectsTheFastParserRefusesReadAsQpdfReadsThem) {
    // Each case is object 4, between two objects of the common syntax, in a compressed object
    // stream of a file qpdf opens without a warning: qpdf's own parser reads it out of the
    // stream's data, or, where that parser gives up, the object is handed back to qpdf.
    const std::string deep = std::string(120, '[') + "1" + std::string(120, ']');
    struct TCase {
        const char* Name;
        std::string Text;
        bool HandedBack = false;
    } cases[] = {
        {"a key given twice", "<< /A 1 /A 2 >>"},
        {"a dictionary of odd length", "<< /A 1 /B >>"},
        {"a name with a bad escape", "[ /A#zzB /C ]"},
        {"an integer past 64 bits", "[ 123456789012345678901234567890 ]", true},
        {"nesting past the fast parser's depth", deep},
        {"braces", "[ { 1 } ]"},
        {"a reference to object 0", "[ 0 0 R ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string body = "<< /A 1 >> " + c.Text + " (text)";
        size_t five = body.size() - 6;
        std::string header = "3 0 4 11 5 " + std::to_string(five) + "\n";
        std::string dict = "/Type /ObjStm /N 3 /First " + std::to_string(header.size());
        std::string bytes = HandMadeObjectStream(dict, header + body, {"compressed", true}, true);
        std::shared_ptr<QPDF> plain = Open(bytes);
        ASSERT_FALSE(plain->anyWarnings());
        std::shared_ptr<InputSource> input;
        std::shared_ptr<QPDF> pdf = Open(bytes, &input);
        TObjectReader reader(*pdf, input);
        QPDFObjectHandle read = reader.Read(pdf->getObject(4, 0));
        EXPECT_EQ(read.isIndirect(), c.HandedBack);
        EXPECT_EQ(read.unparseResolved(), plain->getObject(4, 0).unparseResolved());
        // The objects around it are still read by the fast parser.
        EXPECT_EQ(reader.Read(pdf->getObject(3, 0)).unparse(), "<< /A 1 >>");
        EXPECT_EQ(reader.Read(pdf->getObject(5, 0)).unparse(), "(text)");
    }
}

TEST(ObjectReader, AnObjectStreamThatDecodesPastTheLimitIsRefusedForQpdfToo) {
    // Three small objects, then 80 MB of blanks: about 80 KB compressed.
    const std::string header = "3 0 4 11 5 21\n";
    std::string data = header + "<< /A 1 >> [ 1 2 3 ] (text)" + std::string(size_t{80} << 20, ' ');
    std::string dict = "/Type /ObjStm /N 3 /First " + std::to_string(header.size());
    std::string bytes = HandMadeObjectStream(dict, data, {"compressed", true}, true);
    data.clear();
    EXPECT_LT(bytes.size(), size_t{1} << 20);
    std::shared_ptr<InputSource> input;
    std::shared_ptr<QPDF> pdf = Open(bytes, &input);
    TObjectReader reader(*pdf, input);
    EXPECT_TRUE(reader.Read(pdf->getObject(4, 0)).isNull());
    EXPECT_EQ(reader.RefusedStreams(), std::vector<int>{2});
    // qpdf does not decode it either: its objects are missing.
    EXPECT_TRUE(pdf->getObject(3, 0).isNull());
    EXPECT_TRUE(pdf->getObject(5, 0).isNull());
    // Below the limit it is read as usual.
    std::string small = header + "<< /A 1 >> [ 1 2 3 ] (text)" + std::string(size_t{1} << 20, ' ');
    std::shared_ptr<QPDF> fine =
        Open(HandMadeObjectStream(dict, small, {"compressed", true}, true), &input);
    TObjectReader fineReader(*fine, input);
    EXPECT_EQ(fineReader.Read(fine->getObject(4, 0)).unparse(), "[ 1 2 3 ]");
    EXPECT_TRUE(fineReader.RefusedStreams().empty());
}

std::string Repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

TEST(ObjectReader, ReadsCompressedObjectStreamsAsQpdfDoes) {
    // Objects in any order in the data, asked for in any order, and objects whose text runs on
    // past where the next one begins (qpdf reads each from its offset to its end).
    struct TCase {
        const char* Name;
        std::string Header, Body;
    } cases[] = {
        {"in order", "3 0 4 11 5 21", "<< /A 1 >> [ 1 2 3 ] (text)"},
        {"out of order", "5 0 3 7 4 18", "(text) << /A 1 >> [ 1 2 3 ]"},
        {"the last one long", "3 0 4 2 5 4", "1 2 [ " + Repeated("7 ", 40000) + "]"},
        {"a dictionary over the next", "3 0 4 5 5 12", "<< /A 1 >> [ 1 2 3 ] (text)"},
        {"a number running into the next", "3 0 4 2 5 5", "4271 (text)"},
        {"a string over the next", "3 0 4 3 5 20", "(a (nested) string) 9"},
    };
    const std::vector<std::vector<int>> orders = {{3, 4, 5}, {5, 4, 3}, {4, 3, 5}};
    for (const auto& c : cases) {
        std::string header = c.Header + "\n";
        std::string dict = "/Type /ObjStm /N 3 /First " + std::to_string(header.size());
        std::string bytes = HandMadeObjectStream(dict, header + c.Body, {"compressed", true}, true);
        std::shared_ptr<QPDF> plain = Open(bytes);
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(c.Name) + ", first " + std::to_string(order[0]));
            std::shared_ptr<InputSource> input;
            std::shared_ptr<QPDF> pdf = Open(bytes, &input);
            TObjectReader reader(*pdf, input);
            for (int number : order) {
                SCOPED_TRACE(number);
                QPDFObjectHandle read = reader.Read(pdf->getObject(number, 0));
                EXPECT_FALSE(read.isIndirect());
                EXPECT_EQ(read.unparse(), plain->getObject(number, 0).unparseResolved());
            }
        }
    }
}

} // namespace
} // namespace quorvix::test
