// The library's own reader of the big file, checked against qpdf reading the same files.
#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/read/file_document.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/limits.h"
#include "quorvix/qpdf_edge.h"
#include "quorvix/read/flate.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/read/value_parser.h"
#include "tests/quorvix/pdf_fixture.h"
#include "tests/quorvix/text_copy_support.h"
#include "tests/quorvix/value_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFWriter.hh>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvix::test {
namespace {

using namespace std::string_literals;

// qpdf's value `value` in the library's model, references kept (but for `value` itself with
// `object`), dictionary keys sorted, a stream as its dictionary.
TValue ValueOfQpdf(QPDFObjectHandle value, bool object = false) {
    if (value.isIndirect() && object) {
        return FromQpdf(value.isStream() ? value.getDict() : value.shallowCopy());
    }
    return FromQpdf(value);
}

// A readable form of a value, for failure messages.
std::string Shown(const TValue& value) {
    switch (value.Kind()) {
    case TValue::TKind::Null:
        return "null";
    case TValue::TKind::Boolean:
        return value.AsBoolean() ? "true" : "false";
    case TValue::TKind::Integer:
        return std::to_string(value.AsInteger());
    case TValue::TKind::Real:
        return value.RealText();
    case TValue::TKind::String:
        return "(" + value.Text() + ")";
    case TValue::TKind::Name:
        return "/" + value.Text();
    case TValue::TKind::Array: {
        std::string text = "[";
        for (const TValue& item : value.Items()) {
            text += " " + Shown(item);
        }
        return text + " ]";
    }
    case TValue::TKind::Dictionary: {
        std::string text = "<<";
        for (const auto& [key, item] : value.Dict()) {
            text += " /" + key + " " + Shown(item);
        }
        return text + " >>";
    }
    case TValue::TKind::Reference:
        return std::to_string(value.Ref().Number) + " " + std::to_string(value.Ref().Generation) +
               " R";
    }
    return "?";
}

// What qpdf decodes of `stream` without loss, or nothing when it does not decode it.
std::optional<std::string> QpdfDecoded(QPDFObjectHandle stream) {
    std::string data;
    Pl_String out("decoded", nullptr, data);
    bool attempted = false;
    bool decoded = stream.pipeStreamData(&out, &attempted, 0, qpdf_dl_specialized, true, false);
    if (!attempted || !decoded) {
        return std::nullopt;
    }
    return data;
}

// Expects object `ref` of `document`, whose value Read gave as `value`, to read as text to copy
// that is the same object: the same stream data, text that reads as the value (as it is and
// renumbered), the right keys kept.
void ExpectTextOfValue(TDocument& document, TRef ref, const TObject& value) {
    TObjectText text;
    ASSERT_TRUE(document.ReadText(ref, text));
    EXPECT_EQ(text.Object.Ref, value.Ref);
    EXPECT_EQ(text.Object.IsStream, value.IsStream);
    EXPECT_EQ(text.Object.Data.Offset, value.Data.Offset);
    EXPECT_EQ(text.Object.Data.Length, value.Data.Length);
    text.Text.Kept = text.Object.Value;
    EXPECT_EQ(TextCopyFault(value.Value, text.Text, [](TRef to) { return TValue::Reference(to); }),
              "");
    EXPECT_EQ(TextCopyFault(value.Value, text.Text, Scrambled), "");
}

// Reads every object qpdf lists with both readers and expects the same values, the same stream
// data (raw and decoded) and the same trailer; qpdf must read the file without a warning. Each
// object read as text to copy is the same (ExpectTextOfValue).
void ExpectSameAsQpdf(const fs::path& path, size_t* objectsRead = nullptr) {
    SCOPED_TRACE(path.string());
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.string().c_str());
    TReadOnlyFile file(path);
    TFileDocument document(file, path.string());
    EXPECT_EQ(SortedKeys(TValue::Dictionary(document.Trailer())), ValueOfQpdf(pdf.getTrailer()));
    size_t read = 0;
    for (const auto& [og, entry] : pdf.getXRefTable()) {
        SCOPED_TRACE("object " + og.unparse(' '));
        QPDFObjectHandle theirs = pdf.getObjectByObjGen(og);
        TObject ours = document.Read(TRef{og.getObj(), og.getGen()});
        ASSERT_EQ(ours.IsStream, theirs.isStream());
        TValue expected = ValueOfQpdf(theirs, true);
        ASSERT_EQ(SortedKeys(ours.Value), expected)
            << Shown(SortedKeys(ours.Value)) << "\n vs " << Shown(expected);
        EXPECT_EQ(ours.Ref, (TRef{og.getObj(), og.getGen()}));
        ExpectTextOfValue(document, ours.Ref, ours);
        if (ours.IsStream) {
            std::string raw;
            document.RawData(ours, raw);
            std::shared_ptr<Buffer> theirRaw = theirs.getRawStreamData();
            EXPECT_EQ(raw, std::string(reinterpret_cast<const char*>(theirRaw->getBuffer()),
                                       theirRaw->getSize()));
            EXPECT_EQ(document.Decoded(ours, MaxInflated), QpdfDecoded(theirs));
        }
        ++read;
    }
    EXPECT_FALSE(pdf.anyWarnings());
    if (objectsRead != nullptr) {
        *objectsRead = read;
    }
}

// A document of a few pages with what a real one holds: content streams, a font, an image
// that does not decode, strings and names of every kind, an outline.
TPdfBuilder RichBuilder() {
    TPdfBuilder builder;
    builder.AddPages(3);
    QPDFObjectHandle font =
        builder.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica#20Bold >>");
    QPDFObjectHandle image = builder.Stream(
        "\xff\xd8\xff\xe0 not really a JPEG",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Filter /DCTDecode >>");
    QPDFObjectHandle text = builder.Stream("BT /F1 12 Tf 72 720 Td (Hello \\(world\\)) Tj ET");
    QPDFObjectHandle page = builder.AddPage(
        "q 1 0 0 1 0 0 cm /Im1 Do Q", "/Extra [ -.5 +3 1.250 (a\\nb\\\\c\\051) <4142> /A#42 true "
                                      "false null [ [ ] ] << >> ]");
    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    resources.getKey("/XObject").replaceKey("/Im1", image);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Texts", text);
    QPDFObjectHandle item = builder.Object("<< /Title (Chapter \\336) /Dest [ 0 /Fit ] >>");
    QPDFObjectHandle outline = builder.Object("<< /Type /Outlines /Count 1 >>");
    outline.replaceKey("/First", item);
    outline.replaceKey("/Last", item);
    item.replaceKey("/Parent", outline);
    builder.Pdf().getRoot().replaceKey("/Outlines", outline);
    return builder;
}

TEST(FileDocumentTest, ReadsEveryObjectAsQpdfDoes) {
    TTempDir dir;
    struct TCase {
        const char* Name;
        bool ObjectStreams;
        bool Qdf;
    } cases[] = {
        {"plain table", false, false},
        {"object streams", true, false},
        {"qdf", false, true},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TPdfBuilder builder = RichBuilder();
        builder.UseObjectStreams(row.ObjectStreams);
        fs::path path = dir / (std::string(row.Name) + ".pdf");
        builder.Save(path);
        if (row.Qdf) {
            QPDF pdf;
            pdf.processFile(path.string().c_str());
            fs::path qdf = dir / "qdf-out.pdf";
            std::string name = qdf.string();
            QPDFWriter writer(pdf, name.c_str());
            writer.setStaticID(true);
            writer.setQDFMode(true);
            writer.write();
            path = qdf;
        }
        size_t read = 0;
        ExpectSameAsQpdf(path, &read);
        EXPECT_GE(read, 15u);
    }
}

// A PDF written by hand: objects, then cross-reference sections, each an incremental update of
// the ones before.
class THandPdf {
public:
    explicit THandPdf(std::string start = "%PDF-1.4\n") : Bytes(std::move(start)) {}

    // Appends object `number` with the text `body` (between "obj" and "endobj").
    void Add(int number, const std::string& body, int generation = 0) {
        Pending[number] = {Size(), generation};
        Bytes += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body +
                 "\nendobj\n";
    }

    // Frees object `number` in the next section, which makes its generation `generation`.
    void Free(int number, int generation) { Freed[number] = generation; }

    // Appends a classic section of the objects added or freed since the last one, with the
    // trailer entries `trailer` (and /Size, /Prev); returns its offset.
    size_t Classic(const std::string& trailer) {
        size_t at = Size();
        Bytes += "xref\n";
        std::map<int, std::string> lines;
        for (auto [number, generation] : Freed) {
            lines[number] = Line(0, generation, 'f');
        }
        if (Sections == 0) {
            lines[0] = Line(0, 65535, 'f');
        }
        for (auto [number, place] : Pending) {
            lines[number] = Line(place.first, place.second, 'n');
        }
        for (const auto& [first, count, text] : Runs(lines)) {
            Bytes += std::to_string(first) + " " + std::to_string(count) + "\n" + text;
        }
        Bytes += "trailer\n<< " + trailer + SizeAndPrev() + " >>\n";
        Finish(at);
        return at;
    }

    // Appends a cross-reference stream as object `number` listing the objects added or freed
    // since the last section and `inStreams` (object → stream, index); returns its offset. With
    // `hybrid`, writes no "startxref" and keeps the objects pending for a classic section.
    size_t Stream(int number, const std::string& trailer,
                  const std::map<int, std::pair<int, int>>& inStreams = {}, bool hybrid = false) {
        size_t at = Size();
        std::map<int, std::string> entries;
        auto entry = [](int type, size_t field, size_t index) {
            std::string bytes;
            AppendXRefEntry(bytes, type, field, index, 2);
            return bytes;
        };
        if (!hybrid) {
            Pending[number] = {at, 0};
            for (auto [freed, generation] : Freed) {
                entries[freed] = entry(0, 0, static_cast<size_t>(generation));
            }
            for (auto [object, place] : Pending) {
                entries[object] = entry(1, place.first, static_cast<size_t>(place.second));
            }
        }
        for (auto [object, place] : inStreams) {
            entries[object] =
                entry(2, static_cast<size_t>(place.first), static_cast<size_t>(place.second));
        }
        std::string data;
        std::string index;
        for (const auto& [first, count, text] : Runs(entries)) {
            // Piece by piece: GCC 12 at -O3 takes the one expression for an overlapping copy.
            index += ' ';
            index += std::to_string(first);
            index += ' ';
            index += std::to_string(count);
            data += text;
        }
        std::string packed = Compressed(data);
        Bytes += std::to_string(number) + " 0 obj\n<< /Type /XRef /W [ 1 4 2 ] /Index [" + index +
                 " ] /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " " +
                 trailer + (hybrid ? " /Size " + std::to_string(Highest() + 1) : SizeAndPrev()) +
                 " >>\nstream\n" + packed + "\nendstream\nendobj\n";
        if (!hybrid) {
            Finish(at);
        }
        return at;
    }

    size_t Size() const { return Bytes.size(); }

    std::string Bytes;

private:
    // The entries `entries` (by object number) in runs of consecutive numbers: the first number
    // of each, its count and its entries' bytes.
    static std::vector<std::tuple<int, int, std::string>>
    Runs(const std::map<int, std::string>& entries) {
        std::vector<std::tuple<int, int, std::string>> runs;
        for (const auto& [number, bytes] : entries) {
            if (runs.empty() || std::get<0>(runs.back()) + std::get<1>(runs.back()) != number) {
                runs.emplace_back(number, 0, "");
            }
            ++std::get<1>(runs.back());
            std::get<2>(runs.back()) += bytes;
        }
        return runs;
    }

    static std::string Line(size_t offset, int generation, char type) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, type);
        return line;
    }

    int Highest() {
        for (auto& [number, place] : Pending) {
            Top = std::max(Top, number);
        }
        for (auto& [number, generation] : Freed) {
            Top = std::max(Top, number);
        }
        return Top;
    }

    std::string SizeAndPrev() {
        std::string text = " /Size " + std::to_string(Highest() + 1);
        if (Sections > 0) {
            text += " /Prev " + std::to_string(Last);
        }
        return text;
    }

    void Finish(size_t at) {
        Bytes += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        Pending.clear();
        Freed.clear();
        Last = at;
        ++Sections;
    }

    std::map<int, std::pair<size_t, int>> Pending;
    std::map<int, int> Freed;
    size_t Last = 0;
    int Sections = 0;
    int Top = 0;
};

// `bytes` written to a file of its own and opened with the library's reader.
struct TOpenedPdf {
    explicit TOpenedPdf(const std::string& bytes)
        : Path(Written(Dir, bytes)), File(Path), Document(File, Path.filename().string()) {}

    static fs::path Written(const TTempDir& dir, const std::string& bytes) {
        fs::path path = dir / "input.pdf";
        WriteFileBytes(path, bytes);
        return path;
    }

    TTempDir Dir;
    fs::path Path;
    TReadOnlyFile File;
    TFileDocument Document;
};

// Adds a catalog (1) and a page tree without pages (2).
void AddEmptyDocument(THandPdf& pdf, const std::string& catalogEntries = "") {
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + ">>");
    pdf.Add(2, "<< /Type /Pages /Kids [ ] /Count 0 >>");
}

// The objects of a one-page document, 1 to 4, with 5 a dictionary to redefine and 6 one to
// free.
void AddBasics(THandPdf& pdf) {
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R /Gone 6 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Contents 4 0 R >>");
    pdf.Add(4, "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream");
    pdf.Add(5, "<< /Version 1 >>");
    pdf.Add(6, "(to be freed)");
}

TEST(FileDocumentTest, ReadsIncrementalUpdatesAsQpdfDoes) {
    struct TCase {
        const char* Name;
        bool Streams; // the update's section a cross-reference stream, else a classic table
    } cases[] = {{"classic update", false}, {"stream update", true}};
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        THandPdf pdf;
        AddBasics(pdf);
        pdf.Classic("/Root 1 0 R");
        pdf.Add(5, "<< /Version 2 /Note (redefined) >>");
        pdf.Add(7, "[ 1 2 3 ]");
        pdf.Free(6, 1);
        if (row.Streams) {
            pdf.Stream(8, "/Root 1 0 R");
        } else {
            pdf.Classic("/Root 1 0 R");
        }
        TOpenedPdf opened(pdf.Bytes);
        ExpectSameAsQpdf(opened.Path);
        TFileDocument& document = opened.Document;
        EXPECT_EQ(document.Read(TRef{5, 0}).Value.Get("Version"), TValue::Integer(2));
        EXPECT_TRUE(document.Read(TRef{6, 0}).Value.IsNull());
        EXPECT_TRUE(document.Read(TRef{6, 1}).Value.IsNull());
        EXPECT_EQ(document.Read(TRef{7, 0}).Value.Items().size(), 3u);
        EXPECT_TRUE(document.Read(TRef{3, 1}).Value.IsNull());  // another generation
        EXPECT_TRUE(document.Read(TRef{99, 0}).Value.IsNull()); // past the table
        EXPECT_TRUE(document.Read(TRef{0, 65535}).Value.IsNull());
        for (TRef none : {TRef{6, 0}, TRef{6, 1}, TRef{3, 1}, TRef{99, 0}, TRef{0, 65535}}) {
            SCOPED_TRACE(none.Number);
            TObjectText text;
            ASSERT_TRUE(document.ReadText(none, text));
            EXPECT_TRUE(text.Object.Value.IsNull());
            EXPECT_FALSE(text.Object.IsStream);
            EXPECT_EQ(text.Text.Kind, TValue::TKind::Null);
            EXPECT_EQ(text.Text.Text, "null");
        }
    }
}

TEST(FileDocumentTest, HoldsTheValuesOfWhatItRead) {
    THandPdf pdf;
    AddBasics(pdf);
    pdf.Classic("/Root 1 0 R");
    TOpenedPdf opened(pdf.Bytes);
    TFileDocument& document = opened.Document;
    EXPECT_FALSE(document.HoldsValue(TRef{5, 0}));
    document.Read(TRef{5, 0});
    TObjectText text;
    ASSERT_TRUE(document.ReadText(TRef{3, 0}, text)); // text is not a value
    EXPECT_TRUE(document.HoldsValue(TRef{5, 0}));
    EXPECT_FALSE(document.HoldsValue(TRef{3, 0}));
    EXPECT_FALSE(document.HoldsValue(TRef{5, 1})); // another generation: no such object
    EXPECT_FALSE(document.HoldsValue(TRef{99, 0}));
}

TEST(FileDocumentTest, ReadsAnUpdateThatFreesTheHighestNumberAsQpdfDoes) {
    // The update lists nothing in use: its free entry lies past all it decided before the older
    // section gives object 6 in use.
    for (bool streams : {false, true}) {
        SCOPED_TRACE(streams ? "stream update" : "classic update");
        THandPdf pdf;
        AddBasics(pdf);
        pdf.Classic("/Root 1 0 R");
        pdf.Free(6, 1);
        if (streams) {
            pdf.Stream(7, "/Root 1 0 R");
        } else {
            pdf.Classic("/Root 1 0 R");
        }
        TOpenedPdf opened(pdf.Bytes);
        ExpectSameAsQpdf(opened.Path);
        EXPECT_TRUE(opened.Document.Read(TRef{6, 0}).Value.IsNull());
        EXPECT_EQ(opened.Document.Read(TRef{5, 0}).Value.Get("Version"), TValue::Integer(1));
    }
}

TEST(FileDocumentTest, ReadsATableLongerThanOneRead) {
    // Entries are read some 32,000 at a time: objects on either side of each step read right.
    THandPdf pdf;
    AddEmptyDocument(pdf);
    constexpr int Last = 70000;
    for (int number = 3; number <= Last; ++number) {
        pdf.Add(number, std::to_string(number));
    }
    pdf.Classic("/Root 1 0 R");
    TOpenedPdf opened(pdf.Bytes);
    TFileDocument& document = opened.Document;
    for (int number : {3, 32766, 32767, 32768, 32769, 65535, 65536, 65537, Last}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(document.Read(TRef{number, 0}).Value, TValue::Integer(number));
    }
    EXPECT_TRUE(document.Read(TRef{Last + 1, 0}).Value.IsNull());
}

// An object stream holding `objects` (number, text) as its data lists them.
std::string ObjectStream(const std::vector<std::pair<int, std::string>>& objects,
                         const std::string& extra = "") {
    std::string head;
    std::string body;
    for (const auto& [number, text] : objects) {
        head += std::to_string(number) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    std::string packed = Compressed(head + body);
    return "<< /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " +
           std::to_string(head.size()) + " /Filter /FlateDecode /Length " +
           std::to_string(packed.size()) + extra + " >>\nstream\n" + packed + "\nendstream";
}

TEST(FileDocumentTest, ReadsAHybridFileAsQpdfDoes) {
    // A classic table for readers of old, and a cross-reference stream (/XRefStm) for the
    // objects that lie in an object stream; the table lists those as free.
    THandPdf pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R /More 6 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    pdf.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>");
    pdf.Add(4, ObjectStream({{5, "<< /In /Stream /Items [ 6 0 R ] >>"}, {6, "(second)"}}));
    size_t stream = pdf.Stream(7, "", {{5, {4, 0}}, {6, {4, 1}}}, true);
    pdf.Free(5, 0);
    pdf.Free(6, 0);
    pdf.Classic("/Root 1 0 R /XRefStm " + std::to_string(stream));
    TOpenedPdf opened(pdf.Bytes);
    ExpectSameAsQpdf(opened.Path);
    TFileDocument& document = opened.Document;
    EXPECT_EQ(document.Read(TRef{6, 0}).Value, TValue::String("second"));
    EXPECT_EQ(document.Read(TRef{5, 0}).Value.Get("In"), TValue::Name("Stream"));
}

TEST(FileDocumentTest, CountsOffsetsFromAHeaderAfterJunk) {
    TPdfBuilder builder = RichBuilder();
    TOpenedPdf opened("junk before the header\r\n" + builder.SaveToString());
    ExpectSameAsQpdf(opened.Path);
    TFileDocument& document = opened.Document;
    TObject page = document.Read(document.Catalog().Get("Pages").Ref());
    EXPECT_TRUE(page.Value.Get("Type").IsName("Pages"));
}

TEST(FileDocumentTest, TakesTheNewerVersionOfHeaderAndCatalog) {
    struct TCase {
        std::string Header;
        std::string Catalog;
        std::string Expected;
    } cases[] = {
        {"%PDF-1.4", "", "1.4"},
        {"%PDF-1.4", "/Version /1.7", "1.7"},
        {"%PDF-1.7", "/Version /1.3", "1.7"},
        {"%PDF-1.7", "/Version /1.10", "1.10"},
        {"%PDF-2.0", "/Version 7 0 R", "2.0"},
        {"%PDF-1.5", "/Version 7 0 R", "1.6"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Header + " " + row.Catalog);
        THandPdf pdf(row.Header + "\n");
        AddEmptyDocument(pdf, row.Catalog);
        pdf.Add(7, "/1.6");
        pdf.Classic("/Root 1 0 R");
        TOpenedPdf opened(pdf.Bytes);
        EXPECT_EQ(opened.Document.Version(), row.Expected);
    }
}

// Replaces the first `from` of `text` by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << from;
        return text;
    }
    return text.replace(at, from.size(), to);
}

// A file that must be damaged for the library's reader: it throws TDamagedFile from the
// constructor or from reading some object, and qpdf warns about it (it repairs it) or fails.
void ExpectDamaged(const std::string& bytes, const std::string& name) {
    SCOPED_TRACE(name);
    TTempDir dir;
    fs::path path = dir / "damaged.pdf";
    WriteFileBytes(path, bytes);
    bool qpdfWarned = false;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.string().c_str());
        pdf.getRoot();
        for (QPDFObjectHandle& object : AllObjects(pdf)) {
            if (object.isStream()) {
                object.getRawStreamData();
            }
        }
        qpdfWarned = pdf.anyWarnings();
    } catch (const std::exception&) {
        qpdfWarned = true;
    }
    EXPECT_TRUE(qpdfWarned);
    TReadOnlyFile file(path);
    EXPECT_THROW(
        {
            TFileDocument document(file, "damaged.pdf");
            const TValue& size = document.Trailer().Get("Size");
            for (int32_t number = 1; number < (size.IsInteger() ? size.AsInteger() : 100);
                 ++number) {
                TObject object = document.Read(TRef{number, 0});
                std::string raw;
                document.RawData(object, raw);
            }
        },
        TDamagedFile);
    // Read as text to copy, it is just as damaged.
    EXPECT_THROW(
        {
            TFileDocument document(file, "damaged.pdf");
            const TValue& size = document.Trailer().Get("Size");
            for (int32_t number = 1; number < (size.IsInteger() ? size.AsInteger() : 100);
                 ++number) {
                TObjectText object;
                document.ReadText(TRef{number, 0}, object);
            }
        },
        TDamagedFile);
}

TEST(FileDocumentTest, RefusesDamagedFiles) {
    THandPdf sound;
    AddBasics(sound);
    size_t xref = sound.Classic("/Root 1 0 R");
    const std::string good = sound.Bytes;
    auto offsetText = [](size_t offset) {
        char text[16];
        std::snprintf(text, sizeof text, "%010zu", offset);
        return std::string(text);
    };
    size_t page = good.find("3 0 obj");
    struct TCase {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"an entry at the wrong offset",
         Replaced(good, offsetText(page) + " 00000 n", offsetText(page + 2) + " 00000 n")},
        {"a /Length too long", Replaced(good, "/Length 8", "/Length 12")},
        {"a /Length too short", Replaced(good, "/Length 8", "/Length 6")},
        {"a /Length that is no integer", Replaced(good, "/Length 8", "/Length (8)")},
        {"a /Length that refers to nothing", Replaced(good, "/Length 8", "/Length 90 0 R")},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated inside the table", good.substr(0, xref + 40)},
        {"no startxref", Replaced(good, "startxref", "startxrex")},
        {"a startxref past the end", Replaced(good, "startxref\n" + std::to_string(xref),
                                              "startxref\n" + std::to_string(xref + 100000))},
        {"a /Prev loop",
         Replaced(good, "/Root 1 0 R", "/Root 1 0 R /Prev " + std::to_string(xref))},
        {"garbage", "%PDF-1.4\n" + std::string(3000, 'x') + "\nstartxref\n9\n%%EOF\n"},
        {"no header", Replaced(good, "%PDF-1.4", "%XYZ-1.4")},
        {"a missing endobj", Replaced(good, "<< /Version 1 >>\nendobj", "<< /Version 1 >>\n")},
        {"stream and a lone CR", Replaced(good, "stream\n0 0", "stream\r0 0")},
        {"stream and a space", Replaced(good, "stream\n0 0", "stream \n0 0")},
        {"a duplicate key", Replaced(good, "/Version 1", "/Version 1 /Version 2")},
        {"a reference as an object", Replaced(good, "(to be freed)", "5 0 R")},
        {"a malformed entry",
         Replaced(good, offsetText(page) + " 00000 n ", offsetText(page) + " 0000 n  ")},
        {"an unknown keyword", Replaced(good, "/Version 1", "/Version one")},
        // The trailer is the newest section's as it stands, as qpdf takes it (qpdf fails on
        // this one): keys of older trailers are not merged in.
        {"an update whose trailer lacks /Root",
         [&] {
             THandPdf updated = sound;
             updated.Add(5, "<< /Version 2 >>");
             updated.Classic("");
             return updated.Bytes;
         }()},
    };
    for (const TCase& row : cases) {
        ExpectDamaged(row.Bytes, row.Name);
    }
}

TEST(FileDocumentTest, ReadsEveryByteOfAnEntry) {
    // An object of a high generation: its entry uses every digit of the generation.
    THandPdf sound;
    AddBasics(sound);
    sound.Add(7, "(seven)", 54321);
    sound.Classic("/Root 1 0 R");
    {
        TOpenedPdf opened(sound.Bytes);
        EXPECT_EQ(opened.Document.Read(TRef{7, 54321}).Value, TValue::String("seven"));
        EXPECT_TRUE(opened.Document.Read(TRef{7, 0}).Value.IsNull());
    }
    // The page's entry with one byte wrong, at each of its 20 places in turn.
    const size_t page = sound.Bytes.find("3 0 obj");
    char text[24];
    std::snprintf(text, sizeof text, "%010zu 00000 n", page);
    const size_t entry = sound.Bytes.find(text);
    ASSERT_NE(entry, std::string::npos);
    TTempDir dir;
    const fs::path path = dir / "entry.pdf";
    for (size_t place = 0; place < 20; ++place) {
        for (char wrong : {'/', ':', 'x', ' ', '0', '\0'}) {
            std::string bytes = sound.Bytes;
            char& byte = bytes[entry + place];
            const bool digit = place < 10 || (place > 10 && place < 16);
            if (byte == wrong || (digit && wrong == '0')) {
                continue; // as sound as before, or only another offset or generation
            }
            byte = wrong;
            SCOPED_TRACE("byte " + std::to_string(place) + " as " + std::to_string(wrong));
            WriteFileBytes(path, bytes);
            TReadOnlyFile file(path);
            EXPECT_THROW(TFileDocument(file, "entry.pdf"), TDamagedFile);
        }
    }
}

TEST(FileDocumentTest, RefusesDamagedCrossReferenceStreams) {
    auto file = [](const std::string& change) {
        THandPdf pdf;
        AddBasics(pdf);
        pdf.Stream(7, "/Root 1 0 R" + change);
        return pdf.Bytes;
    };
    std::string good = file("");
    struct TCase {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"a /W too wide", Replaced(good, "/W [ 1 4 2 ]", "/W [ 1 4 9 ]")},
        {"a /W of two", Replaced(good, "/W [ 1 4 2 ]", "/W [ 1 6 ]")},
        {"an /Index past the data", Replaced(good, "/Index [", "/Index [ 100 5")},
        {"data that does not decode",
         Replaced(good, "/Filter /FlateDecode", "/Filter /ASCIIHexDecode")},
        {"no /Type /XRef", Replaced(good, "/Type /XRef", "/Type /XRe")},
    };
    for (const TCase& row : cases) {
        ExpectDamaged(row.Bytes, row.Name);
    }
}

TEST(FileDocumentTest, SendsEncryptedFilesToQpdf) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.AddPages(2);
    fs::path path = dir / "encrypted.pdf";
    builder.Save(path, "user", "owner");
    TReadOnlyFile file(path);
    EXPECT_THROW(TFileDocument(file, "encrypted.pdf"), TEncryptedFile);
}

TEST(FileDocumentTest, RefusesAnObjectStreamPastTheLimits) {
    // Spaces inflate far past what an object stream may hold.
    std::string text = "5 0 " + std::string(MaxObjectStreamSize, ' ') + "(far)";
    std::string packed = Compressed(text);
    THandPdf pdf;
    pdf.Add(1, "<< /Type /Catalog /Pages 2 0 R /Far 5 0 R >>");
    pdf.Add(2, "<< /Type /Pages /Kids [ ] /Count 0 >>");
    pdf.Add(4, "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                   std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream");
    pdf.Stream(6, "/Root 1 0 R", {{5, {4, 0}}});
    TOpenedPdf opened(pdf.Bytes);
    TFileDocument& document = opened.Document;
    try {
        document.Read(TRef{5, 0});
        ADD_FAILURE() << "no failure";
    } catch (const TQuorvixError& error) {
        EXPECT_EQ(error.GetCode(), QUORVIX_E_LIMITS);
    }
}

// Hands the reader qpdf's decoder of the other filters while it lives, as the library's entry
// does, and takes it away again.
struct TOtherFiltersThroughQpdf {
    TOtherFiltersThroughQpdf() { SetOtherFilters(&DecodeThroughQpdfEdge); }
    ~TOtherFiltersThroughQpdf() { SetOtherFilters(nullptr); }
    TOtherFiltersThroughQpdf(const TOtherFiltersThroughQpdf&) = delete;
    TOtherFiltersThroughQpdf& operator=(const TOtherFiltersThroughQpdf&) = delete;
};

TEST(FileDocumentTest, DecodesWhatQpdfDecodesWithoutLoss) {
    TOtherFiltersThroughQpdf otherFilters;
    std::string data = "0 0 m 100 100 l S\n" + std::string(300, 'q') + "\nQ";
    // Rows of 4 bytes, each with the PNG filter byte "up" (2).
    std::string rows;
    std::string expectedRows;
    for (int row = 0; row < 6; ++row) {
        rows += '\x02';
        for (int i = 0; i < 4; ++i) {
            rows += static_cast<char>(row == 0 ? i + 1 : 1);
            expectedRows += static_cast<char>(row + i + 1);
        }
    }
    auto hexOf = [](const std::string& bytes) {
        std::string hex;
        for (char c : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
            hex += two;
        }
        return hex + ">";
    };
    struct TCase {
        const char* Name;
        std::string Dict;
        std::string Raw;
        size_t Limit;
        std::optional<std::string> Expected;
        bool Exceeded;
    } cases[] = {
        {"no filter", "", data, 1000, data, false},
        {"no filter past the limit", "", data, 10, std::nullopt, true},
        {"flate", "/Filter /FlateDecode", Compressed(data), 1000, data, false},
        {"flate in an array", "/Filter [ /FlateDecode ]", Compressed(data), 1000, data, false},
        {"flate by reference", "/Filter 9 0 R", Compressed(data), 1000, data, false},
        {"flate past the limit", "/Filter /FlateDecode", Compressed(data), 100, std::nullopt, true},
        {"png predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>",
         Compressed(rows), 1000, expectedRows, false},
        {"hex", "/Filter /ASCIIHexDecode", hexOf(data), 1000, data, false},
        {"hex then flate", "/Filter [ /ASCIIHexDecode /FlateDecode ]", hexOf(Compressed(data)),
         1000, data, false},
        {"hex then flate with a png predictor",
         "/Filter [ /ASCIIHexDecode /FlateDecode ] /DecodeParms [ null << /Predictor 12 /Columns "
         "4 >> ]",
         hexOf(Compressed(rows)), 1000, expectedRows, false},
        {"run length", "/Filter /RunLengthDecode",
         "\x02"
         "abc\xfe"
         "d\x80",
         1000, "abcddd", false},
        {"an image", "/Filter /DCTDecode", "\xff\xd8 no image", 1000, std::nullopt, false},
        {"flate that does not inflate", "/Filter /FlateDecode", "not zlib", 1000, std::nullopt,
         false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        THandPdf pdf;
        AddEmptyDocument(pdf);
        pdf.Add(3, "<< " + row.Dict + " /Length " + std::to_string(row.Raw.size()) +
                       " >>\nstream\n" + row.Raw + "\nendstream");
        pdf.Add(9, "/FlateDecode");
        pdf.Classic("/Root 1 0 R");
        TOpenedPdf opened(pdf.Bytes);
        TFileDocument& document = opened.Document;
        TObject stream = document.Read(TRef{3, 0});
        ASSERT_TRUE(stream.IsStream);
        std::string raw = "before:";
        document.RawData(stream, raw);
        EXPECT_EQ(raw, "before:" + row.Raw);
        bool exceeded = false;
        EXPECT_EQ(document.Decoded(stream, row.Limit, &exceeded), row.Expected);
        EXPECT_EQ(exceeded, row.Exceeded);
        TObject made = stream;
        made.Data = TStreamData{};
        made.Data.Bytes = row.Raw;
        EXPECT_EQ(document.Decoded(made, row.Limit), row.Expected);
    }
}

// Without a decoder handed from above, the filters the reader does not decode itself give
// nothing (a page whose content is such keeps all its resources), and Flate still decodes.
TEST(FileDocumentTest, WithoutADecoderOfOtherFiltersTheirDataDoesNotDecode) {
    SetOtherFilters(nullptr);
    THandPdf pdf;
    AddEmptyDocument(pdf);
    pdf.Add(3, "<< /Filter /ASCIIHexDecode /Length 7 >>\nstream\n616263>\nendstream");
    std::string flate = Compressed("abc");
    pdf.Add(4, "<< /Filter /FlateDecode /Length " + std::to_string(flate.size()) + " >>\nstream\n" +
                   flate + "\nendstream");
    pdf.Classic("/Root 1 0 R");
    TOpenedPdf opened(pdf.Bytes);
    EXPECT_EQ(opened.Document.Decoded(opened.Document.Read(TRef{3, 0}), 100), std::nullopt);
    EXPECT_EQ(opened.Document.Decoded(opened.Document.Read(TRef{4, 0}), 100), "abc");
    TOtherFiltersThroughQpdf otherFilters;
    EXPECT_EQ(opened.Document.Decoded(opened.Document.Read(TRef{3, 0}), 100), "abc");
}

// Rows of each of PNG's five predictors decode as qpdf decodes them: those of one byte a pixel
// here, the others through qpdf.
TEST(FileDocumentTest, PngRowsOfEveryPredictorDecodeAsQpdfDecodesThem) {
    TOtherFiltersThroughQpdf otherFilters;
    std::mt19937 random(5);
    struct TCase {
        int Colors;
        int Columns;
    } cases[] = {{1, 9}, {1, 1}, {1, 64}, {3, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Colors) + " colours, " + std::to_string(c.Columns));
        size_t rowSize = static_cast<size_t>(c.Colors * c.Columns);
        std::string rows;
        for (int row = 0; row < 25; ++row) {
            rows += static_cast<char>(row % 5); // none, sub, up, average, paeth, in turn
            for (size_t i = 0; i < rowSize; ++i) {
                rows += static_cast<char>(random() & 0xff);
            }
        }
        std::string compressed = Compressed(rows);
        std::string parameters = "<< /Predictor 15 /Colors " + std::to_string(c.Colors) +
                                 " /Columns " + std::to_string(c.Columns) + " >>";

        QPDF scratch;
        scratch.emptyPDF();
        QPDFObjectHandle stream = scratch.newStream();
        stream.replaceStreamData(compressed, QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::parse(parameters));
        std::string expected;
        Pl_String sink("expected", nullptr, expected);
        ASSERT_TRUE(stream.pipeStreamData(&sink, 0, qpdf_dl_generalized));

        THandPdf pdf;
        AddEmptyDocument(pdf);
        pdf.Add(3, "<< /Filter /FlateDecode /DecodeParms " + parameters + " /Length " +
                       std::to_string(compressed.size()) + " >>\nstream\n" + compressed +
                       "\nendstream");
        pdf.Classic("/Root 1 0 R");
        TOpenedPdf opened(pdf.Bytes);
        std::optional<std::string> decoded =
            opened.Document.Decoded(opened.Document.Read(TRef{3, 0}), 100000);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, expected);
    }
}

TEST(FileDocumentTest, ReadsALengthGivenByReference) {
    THandPdf pdf;
    AddEmptyDocument(pdf);
    pdf.Add(3, "<< /Length 4 0 R >>\nstream\r\nabcdef\r\nendstream");
    pdf.Add(4, "6");
    pdf.Add(5, "<< /Length 5 0 R >>\nstream\nabc\nendstream"); // its own length: none
    pdf.Classic("/Root 1 0 R");
    TOpenedPdf opened(pdf.Bytes);
    TFileDocument& document = opened.Document;
    TObject stream = document.Read(TRef{3, 0});
    std::string raw;
    document.RawData(stream, raw);
    EXPECT_EQ(raw, "abcdef");
    EXPECT_THROW(document.Read(TRef{5, 0}), TDamagedFile);
}

TEST(FileDocumentTest, ReadsWhatAStreamNeedsFromObjectStreams) {
    // Stream 3's /Length lies in object stream 4, whose /Length is an object of its own (7);
    // object stream 8's /Filter lies in object stream 8 itself: no file can be read so.
    std::string inner = Compressed("9 0 (in eight)\n");
    THandPdf pdf;
    AddEmptyDocument(pdf);
    pdf.Add(3, "<< /Length 5 0 R >>\nstream\nabcdef\nendstream");
    std::string stream = ObjectStream({{5, "6"}, {6, "/FlateDecode"}});
    size_t length = stream.find("/Length ");
    std::string declared = stream.substr(length + 8, stream.find(' ', length + 8) - length - 8);
    pdf.Add(4, Replaced(stream, "/Length " + declared, "/Length 7 0 R"));
    pdf.Add(7, declared);
    pdf.Add(8, "<< /Type /ObjStm /N 1 /First 4 /Filter 9 0 R /Length " +
                   std::to_string(inner.size()) + " >>\nstream\n" + inner + "\nendstream");
    pdf.Stream(10, "/Root 1 0 R", {{5, {4, 0}}, {6, {4, 1}}, {9, {8, 0}}});
    TOpenedPdf opened(pdf.Bytes);
    TFileDocument& document = opened.Document;
    std::string raw;
    document.RawData(document.Read(TRef{3, 0}), raw);
    EXPECT_EQ(raw, "abcdef");
    EXPECT_THROW(document.Read(TRef{9, 0}), TDamagedFile);
}

TEST(FileDocumentTest, ParsesValues) {
    struct TCase {
        std::string Text;
        std::optional<TValue> Expected; // nothing: refused
        bool TopReference = false;
    } cases[] = {
        {"42", TValue::Integer(42)},
        {"-9223372036854775808", TValue::Integer(INT64_MIN)},
        {"9223372036854775807", TValue::Integer(INT64_MAX)},
        // Integers past 64 bits read as the reals they are, as renderers read them.
        {"9223372036854775808", TValue::Real("9223372036854775808.")},
        {"-9223372036854775809", TValue::Real("-9223372036854775809.")},
        {"99999999999999999999.5", TValue::Real("99999999999999999999.5")},
        {"[ 1 99999999999999999999 R ]", std::nullopt},
        {"-.50", TValue::Real("-.50")},
        {"+3.", TValue::Real("+3.")},
        {"1.2.3", std::nullopt},
        {"/A#20B#2f", TValue::Name("A B/")},
        {"/A#2", std::nullopt},
        {"/A#00", std::nullopt},
        {"/", TValue::Name("")},
        {"(a\\n\\r\\t\\b\\f\\(\\)\\\\\\101\\7\\0123)", TValue::String("a\n\r\t\b\f()\\A\a\n3")},
        {"(line\\\ncontinued\\\r\nhere)", TValue::String("linecontinuedhere")},
        {"(cr\rcrlf\r\nlf\n)", TValue::String("cr\ncrlf\nlf\n")},
        {"(nested (paren) here)", TValue::String("nested (paren) here")},
        {"(unended", std::nullopt},
        {"<41 42 4>", TValue::String("AB@")},
        {"<4G>", std::nullopt},
        {"[ 1 0 R 2 -1 R ]", std::nullopt},
        {"[ 1 0 R 2 ]", TValue::Array({TValue::Reference(TRef{1, 0}), TValue::Integer(2)})},
        {"[ 0 0 R ]", std::nullopt},
        {"[ 1 2 ]", TValue::Array({TValue::Integer(1), TValue::Integer(2)})},
        {"3 0 R", TValue::Integer(3)},
        {"3 0 R", TValue::Reference(TRef{3, 0}), true},
        {"<< /B 1 /A [ true false null ] % comment\n /C << >> >>",
         TValue::Dictionary(TDictionary{
             {{"B", TValue::Integer(1)},
              {"A", TValue::Array({TValue::Boolean(true), TValue::Boolean(false), TValue()})},
              {"C", TValue::Dictionary()}}})},
        {"<< /A null /B 2 >>", TValue::Dictionary(TDictionary{{{"B", TValue::Integer(2)}}})},
        {"<< /A null /A 2 >>", std::nullopt},
        {"<< /A 1 /A 2 >>", std::nullopt},
        {"<< 1 2 >>", std::nullopt},
        {"<< /A >>", std::nullopt},
        {"<< /A 1 >", std::nullopt},
        {"{ }", std::nullopt},
        {"R", std::nullopt},
        {"endobj", std::nullopt},
        {"\v1", std::nullopt},
        {std::string(101, '[') + std::string(101, ']'), std::nullopt},
        {"% only a comment", std::nullopt},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Text);
        size_t at = 0;
        TValue value;
        bool parsed = ParseValue(reinterpret_cast<const unsigned char*>(row.Text.data()),
                                 row.Text.size(), at, value, row.TopReference);
        ASSERT_EQ(parsed, row.Expected.has_value()) << Shown(value);
        if (parsed) {
            EXPECT_EQ(value, *row.Expected) << Shown(value);
        }
    }
    // The deepest nesting read, and one deeper.
    for (int depth : {99, 100}) {
        std::string text = std::string(static_cast<size_t>(depth), '[') +
                           std::string(static_cast<size_t>(depth), ']');
        size_t at = 0;
        TValue value;
        EXPECT_TRUE(ParseValue(reinterpret_cast<const unsigned char*>(text.data()), text.size(), at,
                               value));
    }
}

// Real documents: set QUORVIX_READER_CORPUS to a directory of PDFs (e.g. the manuals of
// bench/install-docs) and every object of each is read and compared with qpdf's reading.
TEST(FileDocumentTest, ReadsACorpusAsQpdfDoes) {
    const char* corpus = std::getenv("QUORVIX_READER_CORPUS");
    if (corpus == nullptr) {
        GTEST_SKIP() << "QUORVIX_READER_CORPUS not set";
    }
    int compared = 0;
    int refused = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") {
            continue;
        }
        try {
            TReadOnlyFile file(entry.path());
            TFileDocument probe(file, entry.path().string());
        } catch (const TDamagedFile& failure) {
            std::printf("left to qpdf: %s\n", failure.what());
            ++refused;
            continue;
        }
        ExpectSameAsQpdf(entry.path());
        ++compared;
    }
    std::printf("%d files read as qpdf reads them, %d left to qpdf\n", compared, refused);
}

// Real documents as text to copy: set QUORVIX_TEXT_CORPUS to a directory of PDFs (the bench
// inputs, the manuals of bench/install-docs) and every object of each that the reader reads is
// read as text too, which must read as its value (ExpectTextOfValue), and damage read as text is
// damage read as a value.
TEST(FileDocumentTest, ReadsACorpusAsTextAsItReadsItsValues) {
    const char* corpus = std::getenv("QUORVIX_TEXT_CORPUS");
    if (corpus == nullptr) {
        GTEST_SKIP() << "QUORVIX_TEXT_CORPUS not set";
    }
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".pdf") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        TReadOnlyFile file(entry.path());
        std::optional<TFileDocument> values;
        std::optional<TFileDocument> texts;
        try {
            values.emplace(file, entry.path().string());
            texts.emplace(file, entry.path().string());
        } catch (const TDamagedFile& failure) {
            std::printf("left to qpdf: %s\n", failure.what());
            continue;
        }
        const TValue& size = values->Trailer().Get("Size");
        ASSERT_TRUE(size.IsInteger());
        size_t read = 0;
        size_t damaged = 0;
        for (int32_t number = 1; number < size.AsInteger(); ++number) {
            SCOPED_TRACE(number);
            TObject value;
            bool valueRead = true;
            try {
                value = values->Read(TRef{number, 0});
            } catch (const TDamagedFile&) {
                valueRead = false;
            }
            if (!valueRead) {
                TObjectText text;
                EXPECT_THROW(texts->ReadText(TRef{number, 0}, text), TDamagedFile);
                ++damaged;
                continue;
            }
            ExpectTextOfValue(*texts, TRef{number, 0}, value);
            ++read;
        }
        std::printf("%s: %zu objects read as text as their values, %zu damaged\n",
                    entry.path().filename().string().c_str(), read, damaged);
    }
}

} // namespace
} // namespace quorvix::test
