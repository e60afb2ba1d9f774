/*
 * Checks how qpdf's objects turn into the library's own TValue and TObject. The first tests call
 * FromQpdf directly on handles; the rest open a PDF in a QPDF, put a TQpdfDocument over it and
 * read objects by number and generation, taking a stream's bytes in a second step through RawData
 * or Decoded. The QPDF is opened, with its password if needed, before the document is made, and is
 * declared first so that it outlives the document. TFixture writes a page with known contents and
 * reports the object numbers it has on disk.
 */
#include "quorvix/qpdf/qpdf_document.h"

#include "tests/quorvix/pdf_fixture.h"
#include "tests/quorvix/value_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <stdexcept>
#include <string>
#include <zlib.h>

namespace quorvix::test {
namespace {

using namespace std::string_literals;

std::string Inflated(const std::string& data, size_t size) {
    std::string out(size, '\0');
    uLongf length = static_cast<uLongf>(size);
    // `length` goes in as the room in `out` and comes back as the bytes written. Data that
    // inflates to more than `size` fails like corrupt data does, and the marker text then shows up
    // in the caller's failed comparison.
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(data.data()),
                   static_cast<uLong>(data.size())) != Z_OK) {
        return "(does not inflate)";
    }
    out.resize(length);
    return out;
}

TEST(FromQpdf, TakesEachKindOfQpdfsValueAsItIs) {
    struct TCase {
        const char* Text; // as qpdf parses it
        TValue Expected;
    };
    // C++ escapes go first, then PDF ones: the row "(a\\)b\\\\c)" reaches qpdf as (a\)b\\c) and
    // means a)b\c. The `s` suffix keeps a zero byte that a plain char pointer would end at.
    const TCase cases[] = {
        {"null", TValue()},
        {"true", TValue::Boolean(true)},
        {"false", TValue::Boolean(false)},
        {"-17", Int(-17)},
        {"9223372036854775807", Int(INT64_MAX)},
        {"0.5", TValue::Real("0.5")},
        {"-.25", TValue::Real("-.25")},
        {"/Type", Name("Type")},
        {"/A#20B#23", Name("A B#")},
        {"/Caf#C3#A9", Name("Caf\xC3\xA9")},
        {"(a\\)b\\\\c)", String("a)b\\c")},
        {"(line\\nend\\r)", String("line\nend\r")},
        {"(\\000\\377)", String("\x00\xFF"s)},
        {"<FEFF0041>", String("\xFE\xFF\x00\x41"s)},
        {"()", String("")},
        {"12 0 R", Ref(12)},
        {"7 2 R", Ref(7, 2)},
        {"[1 [2 /N] 3 0 R]", TValue::Array({Int(1), TValue::Array({Int(2), Name("N")}), Ref(3)})},
        // qpdf keeps its keys sorted; an entry whose value is null is as absent, a reference
        // (also to a missing object) is kept.
        {"<< /Z 1 /A << /Q (x) >> /N null /M 9 0 R >>",
         Dict({{"A", Dict({{"Q", String("x")}})}, {"M", Ref(9)}, {"Z", Int(1)}})},
    };
    // The parser needs an owning QPDF to make references such as 12 0 R; the objects they name
    // need not exist in it.
    QPDF pdf;
    pdf.emptyPDF();
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Text);
        // In an array: qpdf reads no reference alone.
        std::string text = std::string("[").append(entry.Text).append("]");
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(&pdf, text);
        EXPECT_EQ(FromQpdf(parsed.getArrayItem(0)), entry.Expected);
    }
}

TEST(FromQpdf, KeepsIndirectObjectsAsReferences) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle stream = pdf.newStream("data");
    QPDFObjectHandle number = pdf.makeIndirectObject(QPDFObjectHandle::newInteger(5));
    QPDFObjectHandle array = QPDFObjectHandle::newArray({stream, number});
    TValue value = FromQpdf(array);
    ASSERT_TRUE(value.IsArray());
    ASSERT_EQ(value.Items().size(), 2u);
    EXPECT_EQ(value.Items()[0], Ref(stream.getObjectID(), stream.getGeneration()));
    EXPECT_EQ(value.Items()[1], Ref(number.getObjectID()));
    // An indirect handle gives its reference even at the top level, not the integer 5 behind it.
    // Whoever wants the value has to pass a direct handle.
    EXPECT_EQ(FromQpdf(number), Ref(number.getObjectID()));
}

// A file with a string object, a content stream, a stream of a filter qpdf does not decode and
// a catalog that declares a newer version than the header.
struct TFixture {
    TTempDir Dir;
    fs::path Path;
    // 428 bytes: 28 of operators and comment start, then 400 of comment text that draws nothing
    // but compresses well.
    std::string Content = "0 0 1 rg 10 10 50 50 re f % " + std::string(400, 'x');
    // Not a JPEG image at all; only the filter name given to the stream below says so.
    std::string Opaque = "bytes qpdf cannot decode";
    TRef SecretRef, ContentRef, OpaqueRef;

    explicit TFixture(const std::string& password) {
        TPdfBuilder builder;
        QPDFObjectHandle page = builder.AddPage(Content);
        builder.Pdf().getRoot().replaceKey("/Version", QPDFObjectHandle::newName("/1.9"));
        QPDFObjectHandle secret = builder.Object("(Secret \\(text\\))");
        QPDFObjectHandle opaque = builder.Stream(Opaque, "<< /Filter /DCTDecode >>");
        // Hanging both objects from the page makes them reachable from the trailer, and gives the
        // keys by which they are found again once the file is written.
        page.replaceKey("/Secret", secret);
        page.replaceKey("/Opaque", opaque);
        Path = Dir / "fixture.pdf";
        builder.Save(Path, password, password.empty() ? "" : "owner");
        // Numbers as written.
        QPDF written;
        written.processFile(Path.string().c_str(), password.c_str());
        QPDFObjectHandle first = QPDFPageDocumentHelper(written).getAllPages()[0].getObjectHandle();
        auto ref = [](QPDFObjectHandle object) {
            return TRef{object.getObjectID(), object.getGeneration()};
        };
        // getKey leaves an indirect object's handle indirect, so its number and generation can be
        // taken without reading the object.
        SecretRef = ref(first.getKey("/Secret"));
        ContentRef = ref(first.getKey("/Contents"));
        OpaqueRef = ref(first.getKey("/Opaque"));
    }
};

TEST(QpdfDocument, ReadsAnEncryptedFileDecrypted) {
    TFixture fixture("user");
    ASSERT_NE(ReadFileBytes(fixture.Path).find("%PDF"), std::string::npos);
    QPDF pdf;
    pdf.processFile(fixture.Path.string().c_str(), "user");
    ASSERT_TRUE(pdf.isEncrypted());
    TQpdfDocument document(pdf);

    EXPECT_TRUE(document.Trailer().Get("Encrypt").IsReference());
    EXPECT_TRUE(document.Trailer().Get("Root").IsReference());
    EXPECT_EQ(document.Read(fixture.SecretRef).Value, String("Secret (text)"));
    EXPECT_TRUE(document.Catalog().Get("Type").IsName("Catalog"));

    TObject content = document.Read(fixture.ContentRef);
    ASSERT_TRUE(content.IsStream);
    EXPECT_EQ(content.Ref, fixture.ContentRef);
    EXPECT_FALSE(content.Data.InFile());
    // /Length is the file's, of the encrypted data; the writer sets its own.
    EXPECT_FALSE(content.Value.Dict().Has("Length"));
    EXPECT_TRUE(content.Value.Get("Filter").IsName("FlateDecode"));
    // RawData appends, so the five bytes already in the buffer must survive. What follows them is
    // decrypted but still deflated, which is why /Filter stays in the dictionary.
    std::string raw = "kept ";
    document.RawData(content, raw);
    ASSERT_EQ(raw.substr(0, 5), "kept ");
    EXPECT_EQ(Inflated(raw.substr(5), fixture.Content.size()), fixture.Content);
    EXPECT_EQ(document.Decoded(content, 1 << 20), fixture.Content);

    TObject opaque = document.Read(fixture.OpaqueRef);
    ASSERT_TRUE(opaque.IsStream);
    EXPECT_TRUE(opaque.Value.Get("Filter").IsName("DCTDecode"));
    std::string opaqueRaw;
    // With decryption undone and the filter left alone, the raw bytes are the very ones the
    // fixture put in.
    document.RawData(opaque, opaqueRaw);
    EXPECT_EQ(opaqueRaw, fixture.Opaque);
}

TEST(QpdfDocument, ReadsObjectsOfAnEncryptedFilesObjectStreamsAsQpdfDoes) {
    // Parsed by the library out of the streams qpdf decrypts, each the same as qpdf's own.
    TPdfBuilder builder;
    builder.UseObjectStreams(true);
    for (int i = 0; i < 30; ++i) {
        builder.AddPage("BT /F1 12 Tf (page) Tj ET",
                        "/TestText (caf\\351 \\(" + std::to_string(i) + "\\)) /TestReal 0.25");
    }
    TTempDir dir;
    builder.Save(dir / "locked.pdf", "user", "owner");
    QPDF pdf;
    pdf.processFile((dir / "locked.pdf").string().c_str(), "user");
    ASSERT_TRUE(pdf.isEncrypted());
    // A second, independent reading of the file, so that nothing the document does to `pdf` can
    // affect the expected values.
    QPDF theirs;
    theirs.processFile((dir / "locked.pdf").string().c_str(), "user");
    TQpdfDocument document(pdf);
    int inStreams = 0;
    for (const auto& [object, entry] : theirs.getXRefTable()) {
        SCOPED_TRACE(object.unparse(' '));
        // Type 2 in the cross-reference table marks an object kept inside an object stream.
        inStreams += entry.getType() == 2 ? 1 : 0;
        TObject ours = document.Read(TRef{object.getObj(), object.getGen()});
        QPDFObjectHandle handle = theirs.getObject(object);
        // getObject returns an indirect handle, which FromQpdf would turn into a mere reference.
        // The dictionary or a shallow copy is direct, so its contents are converted, while
        // references inside it stay references.
        TValue expected = FromQpdf(handle.isStream() ? handle.getDict() : handle.shallowCopy());
        if (handle.isStream()) {
            expected.EditDict().Remove("Length");
        }
        EXPECT_EQ(SortedKeys(ours.Value), SortedKeys(expected));
    }
    // Guards against a loop that passes without meeting packed objects: the 30 pages alone would
    // not be enough.
    EXPECT_GT(inStreams, 30);
}

TEST(QpdfDocument, DecodesWithinTheLimit) {
    TFixture fixture("");
    QPDF pdf;
    pdf.processFile(fixture.Path.string().c_str());
    TQpdfDocument document(pdf);
    TObject content = document.Read(fixture.ContentRef);
    size_t size = fixture.Content.size();

    // Starts as true so that the false expected below must have been written by the call.
    bool exceeded = true;
    EXPECT_EQ(document.Decoded(content, size, &exceeded), fixture.Content);
    EXPECT_FALSE(exceeded);
    // The limit is inclusive: 428 bytes pass with a limit of 428 and fail with 427.
    EXPECT_EQ(document.Decoded(content, size - 1, &exceeded), std::nullopt);
    EXPECT_TRUE(exceeded);
    EXPECT_EQ(document.Decoded(content, 0, &exceeded), std::nullopt);
    EXPECT_TRUE(exceeded);
    EXPECT_EQ(document.Decoded(content, size - 1), std::nullopt);

    // A filter qpdf leaves alone is not past any limit: it does not decode at all.
    TObject opaque = document.Read(fixture.OpaqueRef);
    // The flag is still true from the call before, so this also shows that a failure for another
    // reason resets it.
    EXPECT_EQ(document.Decoded(opaque, 1 << 20, &exceeded), std::nullopt);
    EXPECT_FALSE(exceeded);
    EXPECT_EQ(document.Decoded(opaque, 3, &exceeded), std::nullopt);
    EXPECT_FALSE(exceeded);

    // Asking for the data of an object that is no stream is a caller's mistake and throws, unlike
    // data that cannot be decoded, which gives nullopt.
    EXPECT_THROW(document.Decoded(document.Read(fixture.SecretRef), 100), std::logic_error);
    EXPECT_THROW(
        {
            std::string out;
            document.RawData(document.Read(fixture.SecretRef), out);
        },
        std::logic_error);
}

TEST(QpdfDocument, TakesTheCatalogsVersionOnlyWhenNewer) {
    struct TCase {
        const char* Header;
        const char* Catalog; // its /Version, or empty
        const char* Expected;
    };
    // Versions compare by number, not as text: 1.10 is newer than 1.7. A /Version that is a
    // string, or a name that is no version, leaves the header's in force.
    const TCase cases[] = {
        {"1.4", "", "1.4"},
        {"1.4", "/Version /1.7", "1.7"},
        {"1.7", "/Version /1.4", "1.7"},
        {"1.7", "/Version /1.10", "1.10"},
        {"1.4", "/Version (1.7)", "1.4"},
        {"1.4", "/Version /x.y", "1.4"},
        {"1.4", "/Version /2.0", "2.0"},
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(std::string(entry.Header) + " " + entry.Catalog);
        std::string bytes =
            RawPdf({std::string("<< /Type /Catalog /Pages 2 0 R ") + entry.Catalog + " >>",
                    "<< /Type /Pages /Kids [] /Count 0 >>"});
        // The version follows the five bytes of "%PDF-". Each header here is three characters
        // long, so no offset in the file moves.
        bytes.replace(5, 3, entry.Header);
        QPDF pdf;
        // qpdf reads from this buffer without copying it, so `bytes` has to stay alive and
        // unchanged as long as `pdf` is used.
        pdf.processMemoryFile("versions", bytes.data(), bytes.size());
        TQpdfDocument document(pdf);
        EXPECT_EQ(document.Version(), entry.Expected);
    }
}

TEST(QpdfDocument, ReadsADamagedFileAsQpdfRepairsIt) {
    std::string bytes =
        RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
                "/Contents 4 0 R /T (moved) >>",
                "<< /Length 11 >>\nstream\n0 0 m 1 1 l\nendstream"});
    // Every object 30 bytes later than the table says, and the table's own offset wrong.
    bytes.insert(9, "%" + std::string(28, '-') + "\n");
    QPDF pdf;
    // Only keeps the warnings from being printed; they are still recorded, and anyWarnings below
    // uses them to prove that the file really needed repair.
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("damaged", bytes.data(), bytes.size());
    TQpdfDocument document(pdf);
    EXPECT_TRUE(pdf.anyWarnings());

    EXPECT_EQ(document.Trailer().Get("Root"), Ref(1));
    TValue page = document.Resolve(Ref(3));
    EXPECT_EQ(page.Get("T"), String("moved"));
    EXPECT_EQ(page.Get("MediaBox"), TValue::Array({Int(0), Int(0), Int(100), Int(100)}));
    TObject content = document.Read(TRef{4, 0});
    ASSERT_TRUE(content.IsStream);
    std::string raw;
    document.RawData(content, raw);
    EXPECT_EQ(raw, "0 0 m 1 1 l");

    // Objects that are not there read as null.
    for (TRef missing : {TRef{0, 0}, TRef{5, 0}, TRef{3, 1}, TRef{-1, 0}, TRef{1, -1}}) {
        SCOPED_TRACE(missing.Number);
        // In turn: number 0, a number past the last of the four objects, an existing object under
        // the wrong generation, and negative numbers. None throws, and the result still carries
        // the reference asked for.
        TObject object = document.Read(missing);
        EXPECT_TRUE(object.Value.IsNull());
        EXPECT_FALSE(object.IsStream);
        EXPECT_EQ(object.Ref, missing);
    }
}

} // namespace
} // namespace quorvix::test
