// What the index file carries: only what its pages use, links only where they lead.
#include "tests/quorvix/test_support.h"

#include "quorvix/index/copier.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/platform/platform_file.h"
#include "quorvix/read/file_document.h"
#include "tests/quorvix/value_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvix::test {
namespace {

// A missing resource category reads as null in qpdf, so it gives an empty set here and the
// comparison fails with a readable difference.
std::set<std::string> Keys(QPDFObjectHandle dict) {
    return dict.isDictionary() ? dict.getKeys() : std::set<std::string>{};
}

// Objects of the index file that carry the marker /TestMark with the given name.
std::set<std::string> Marks(QPDF& pdf) {
    // A set folds equal marks together, so it tells which objects came along but not how often. A
    // test that cares about double copies has to compare object numbers, as
    // PagesThatShareResourcesShareTheCopies does.
    std::set<std::string> marks;
    for (auto& object : AllObjects(pdf)) {
        // A stream carries the marker in its dictionary. Arrays and scalars cannot carry one, so
        // they are passed over.
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        if (dict.isDictionary() && dict.getKey("/TestMark").isName()) {
            marks.insert(dict.getKey("/TestMark").getName());
        }
    }
    return marks;
}

// `value` written out with its indirect objects in place of their references, `depth` deep: the
// same for a faithful copy in another document (which writes an indirect number as a direct one).
std::string Spelled(QPDFObjectHandle value, int depth = 4) {
    // This must come before the general case for indirect values: it gives 12 for both "12 0 R"
    // and a direct 12, with no braces to tell them apart. It also runs at depth 0, so numbers are
    // still compared at the innermost level.
    if (value.isIndirect() && value.isScalar()) {
        return value.shallowCopy().unparse();
    }
    if (value.isIndirect()) {
        // Depth falls only when a reference is crossed, so direct nesting is spelled to its end.
        // It is what stops a cycle: with the default of 4, an object that refers to itself is
        // written out four times and then ends in "R".
        if (depth == 0) {
            return "R";
        }
        std::string text = "{";
        // The shallow copy is direct, so the call goes on to the array or dictionary branch
        // instead of coming back to this one. The braces keep a mark that a reference stood here.
        text += Spelled(value.shallowCopy(), depth - 1);
        return text + "}";
    }
    if (value.isArray()) {
        std::string text = "[";
        for (auto& item : value.aitems()) {
            text += ' ';
            text += Spelled(item, depth);
        }
        return text + " ]";
    }
    if (value.isDictionary()) {
        std::string text = "<<";
        // qpdf hands the keys out sorted, so two dictionaries that differ only in the order of
        // their keys are spelled alike.
        for (auto& [key, item] : value.ditems()) {
            text += ' ';
            text += key;
            text += ' ';
            text += Spelled(item, depth);
        }
        return text + " >>";
    }
    return value.unparse();
}

TEST(Copier, CopiesStayWholeOnceTheSourceIsClosed) {
    // Values of every kind, direct and indirect, nested, and a reference back to the object.
    TPdfBuilder builder;
    builder.AddPages(1);
    QPDFObjectHandle font =
        builder.Object("<< /Type /Font /Name /F1 /Text (a \\(string\\)) /Flag true /Nothing null "
                       "/Box [ 0 0 612.5 -792 ] /Inner << /Deep [ /A <00ff> [ 1.5 false ] ] >> >>");
    // One indirect array and one indirect number: Spelled puts braces around the first but not
    // around the second, which the copy may hold as a direct 12.
    font.replaceKey("/Widths", builder.Object("[ 250 333.5 -7 ]"));
    font.replaceKey("/Size", builder.Object("12"));
    // A cycle of one object. A copier that followed references without remembering what it had
    // already copied would not come to an end here.
    font.replaceKey("/Self", font);
    // Hanging the font on the catalog lets both readers find it by the same key, without going
    // through a page.
    builder.Pdf().getRoot().replaceKey("/TestFont", font);
    for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(objectStreams);
        builder.UseObjectStreams(objectStreams);
        std::string bytes = builder.SaveToString();
        // Held by pointer so that it can be closed before the copy is made.
        auto source = std::make_unique<QPDF>();
        source->processMemoryFile("big", bytes.data(), bytes.size());
        QPDFObjectHandle original = source->getRoot().getKey("/TestFont");
        // The text has to be taken now: handles of a QPDF are of no use once that QPDF is gone,
        // while the string stays.
        std::string expected = Spelled(original);

        source.reset();
        TTempDir dir;
        WriteFileBytes(dir / "big.pdf", bytes);
        // The copy is written while the big file is read, and read back once it is closed.
        TStringSink sink;
        {
            // File, document, writer and copier all end with this block. What is read back
            // afterwards comes from the sink alone, so a copy that still leaned on the source
            // would show.
            TReadOnlyFile file(dir / "big.pdf");
            TFileDocument document(file, "big.pdf");
            TPdfWriter writer(sink, "1.7", TWriterOptions{objectStreams, objectStreams});
            TCopier copier(document, writer);
            // Numbers are reserved before their objects are written, because the catalog names the
            // page tree and is written ahead of it.
            TRef catalog = writer.Reserve();
            TRef pages = writer.Reserve();
            TDictionary root;
            root.Set("Type", TValue::Name("Catalog"));
            root.Set("Pages", TValue::Reference(pages));
            // Copy gives the value to put in the new catalog, with references that hold in the new
            // file. It has to run before Finish, which closes the file with its trailer.
            root.Set("TestFont", copier.Copy(document.Catalog().Get("TestFont")));
            writer.Write(catalog, TValue::Dictionary(std::move(root)));
            TDictionary tree;
            tree.Set("Type", TValue::Name("Pages"));
            // An empty page tree is enough, since the copy is only read through its catalog.
            tree.Set("Kids", TValue::Array());
            tree.Set("Count", TValue::Integer(0));
            writer.Write(pages, TValue::Dictionary(std::move(tree)));
            TDictionary trailer;
            trailer.Set("Root", TValue::Reference(catalog));
            writer.Finish(std::move(trailer));
        }
        QPDF reread;
        reread.processMemoryFile("index", sink.Bytes.data(), sink.Bytes.size());
        EXPECT_EQ(Spelled(reread.getRoot().getKey("/TestFont")), expected);
    }
}

// A reader that gives only values: the copier then copies every object as a value, as it copies
// those of qpdf's reader.
class TValuesOnly : public TDocument {
public:
    // Only the functions below are passed on. Anything else TDocument offers keeps its base
    // behaviour, which is how the copier is kept from taking objects as text even though the
    // wrapped reader could give them so.
    explicit TValuesOnly(TDocument& document) : Document(document) {}
    const TDictionary& Trailer() const override { return Document.Trailer(); }
    std::string Version() override { return Document.Version(); }
    TObject Read(TRef ref) override { return Document.Read(ref); }
    void RawData(const TObject& stream, std::string& out) override {
        Document.RawData(stream, out);
    }
    std::optional<std::string> Decoded(const TObject& stream, size_t limit,
                                       bool* exceeded = nullptr) override {
        return Document.Decoded(stream, limit, exceeded);
    }

private:
    // Not owned: the wrapped document has to outlive this one.
    TDocument& Document;
};

// The index-like file that a copier makes of `source`'s first page (as object 3 of the copy) and
// of the catalog's /Test and /Form.
std::string CopyOf(TDocument& source, TWriterOptions options) {
    TStringSink sink;
    TPdfWriter writer(sink, "1.7", options);
    TCopier copier(source, writer);
    // The order of the three reservations fixes the numbers: catalog 1, page tree 2, page 3. The
    // test below relies on it when it expects /Page to lead to object 3.
    TRef catalog = writer.Reserve();
    TRef pages = writer.Reserve();
    TRef page = writer.Reserve();
    // The kid is wanted as a reference, not as the page it leads to, because MapPage goes by the
    // source's object number. An empty /Kids would throw here.
    TValue first = source.ResolveKey(source.Catalog().Get("Pages"), "Kids").Items().at(0);
    // The mapping has to stand before the first Copy. References to the source's first page then
    // become references to `page`, while those to the second page, which is not mapped, have
    // nowhere to lead and are dropped.
    copier.MapPage(first.Ref(), page);
    TDictionary root;
    root.Set("Type", TValue::Name("Catalog"));
    root.Set("Pages", TValue::Reference(pages));
    // Both values go through one copier, so an object that both reach is copied once. The order
    // matters too: it decides the numbers of the copies, which ExpectSameObjects compares one by
    // one.
    root.Set("Test", copier.Copy(source.Catalog().Get("Test")));
    root.Set("Form", copier.Copy(source.Catalog().Get("Form")));
    writer.Write(catalog, TValue::Dictionary(std::move(root)));
    writer.Write(pages, Dict({{"Type", Name("Pages")},
                              {"Kids", TValue::Array({TValue::Reference(page)})},
                              {"Count", Int(1)}}));
    // The page is written by hand and bare; of the source's page only its place in the references
    // is of interest.
    writer.Write(page, Dict({{"Type", Name("Page")}, {"Parent", TValue::Reference(pages)}}));
    TDictionary trailer;
    trailer.Set("Root", TValue::Reference(catalog));
    writer.Finish(std::move(trailer));
    return sink.Bytes;
}

// Expects the files `expected` and `got` to hold the same objects under the same numbers: the
// same values, the same stream data (of the objects copied; not of the object streams and
// cross-reference streams that hold them).
void ExpectSameObjects(const std::string& expected, const std::string& got) {
    TTempDir dir;
    WriteFileBytes(dir / "expected.pdf", expected);
    WriteFileBytes(dir / "got.pdf", got);
    TReadOnlyFile expectedFile(dir / "expected.pdf");
    TReadOnlyFile gotFile(dir / "got.pdf");
    TFileDocument wanted(expectedFile, "expected.pdf");
    TFileDocument copy(gotFile, "got.pdf");
    // /Size is one more than the highest object number, so the loop runs from 1 to /Size - 1.
    // Checking first that both files have the same /Size makes one loop cover both.
    const TValue& size = wanted.Trailer().Get("Size");
    ASSERT_TRUE(size.IsInteger());
    ASSERT_EQ(copy.Trailer().Get("Size"), size);
    for (int32_t number = 1; number < size.AsInteger(); ++number) {
        SCOPED_TRACE(number);
        TObject a = wanted.Read(TRef{number, 0});
        TObject b = copy.Read(TRef{number, 0});
        // A fatal check ends only this function, not the test that called it. It is fatal because
        // the decoding below makes sense only when both are streams.
        ASSERT_EQ(a.IsStream, b.IsStream);
        if (a.Value.Get("Type").IsName("ObjStm") || a.Value.Get("Type").IsName("XRef")) {
            continue; // the writer's own, which hold the objects' text
        }
        EXPECT_EQ(a.Value, b.Value);
        if (a.IsStream) {
            // Decoded data is compared, up to a limit of 1 MiB (1 << 20 bytes) for each stream.
            EXPECT_EQ(wanted.Decoded(a, 1 << 20), copy.Decoded(b, 1 << 20));
        }
    }
}

// What the copier must look at in an object it takes as text, and what text must survive.
TEST(Copier, CopiesObjectsAsTextAsItCopiesThemAsValues) {
    // The repeated operators make the data shrink when it is deflated, so a writer that compresses
    // has reason to do so.
    const std::string data = "0 0 m 10 10 l S 0 0 m 10 10 l S 0 0 m 10 10 l S\n";
    // The text inside the stream looks like a reference. It must come through unchanged, as must
    // the compressed bytes around it.
    const std::string packed = Compressed("BT /F1 12 Tf (1 0 R) Tj ET");
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Test 5 0 R /Form 11 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 10 10 ] >>",
        "<< /Parent 2 0 R /MediaBox [ 0 0 10 10 ] >>", // a page without /Type
        "<<\n  /S (1 0 R \\) 6 0 R) % 6 0 R, a comment\n  /R#20 6 0 R /N null /Page 3 0 R "
        "/Left 4 0 R /Node 2 0 R /Missing 99 0 R\n  /Inner << /Deep [ 6 0 R 7 0 R /R 8 0 R 8 0 "
        "R ] >> /Int 9 0 R /Hex <41 42> /Empty / /X 1 /Str 10 0 R /Parented 12 0 R /Self 5 0 R "
        "/Packed 14 0 R\n>>",
        "[ 1 2.5 -3 +4 .5 (a)(b)<< >>[ ] 4 0 R 3 0 R ]",
        "/Name#20",
        "null",
        "42",
        "(text (nested))",
        "<< /Length 13 0 R /Type /XObject /Subtype /Form /BBox [ 0 0 1 1 ] /Resources << /Font "
        "<< /F1 5 0 R >> >> /Filter 99 0 R >>\nstream\n" +
            data + "\nendstream",
        "<< /Type /Annot /Parent 3 0 R /P 4 0 R >>", // names a parent, no page tree member
        std::to_string(data.size()),
        "<< /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
            packed + "\nendstream",
    };
    // An object's number is its place in the list, counted from 1: the catalog is 1, the /Test
    // dictionary 5, the array 6, the form 11 and the packed stream 14. Inserting an object in the
    // middle shifts the references of those after it. Number 99 does not exist and so reads as
    // null, which leaves the form without a filter.
    const std::string raw = RawPdf(objects);
    // The same objects in object streams, as qpdf writes them.
    QPDF pdf;
    // qpdf reads from the caller's buffer and keeps no copy, so `raw` has to stay alive as long as
    // `pdf` is used.
    pdf.processMemoryFile("raw", raw.data(), raw.size());
    QPDFWriter packer(pdf);
    packer.setOutputMemory();
    packer.setObjectStreamMode(qpdf_o_generate);
    // A fixed /ID makes the packed file the same on each run.
    packer.setStaticID(true);
    packer.write();
    std::shared_ptr<Buffer> buffer = packer.getBufferSharedPointer();
    // Built with an explicit length, since the bytes of a PDF with compressed streams may include
    // zeros.
    const std::string inStreams(reinterpret_cast<const char*>(buffer->getBuffer()),
                                buffer->getSize());
    for (const auto& [name, bytes] :
         {std::pair{"plain objects", raw}, {"object streams", inStreams}}) {
        SCOPED_TRACE(name);
        TTempDir dir;
        WriteFileBytes(dir / "big.pdf", bytes);
        TReadOnlyFile file(dir / "big.pdf");
        for (bool objectStreams : {false, true}) {
            SCOPED_TRACE(objectStreams ? "written in object streams" : "written plain");
            TWriterOptions options{objectStreams, true};
            // Each copy is made from a document of its own, so nothing one of them has read or
            // kept can help the other.
            TFileDocument asValues(file, "big.pdf");
            TValuesOnly values(asValues);
            std::string expected = CopyOf(values, options);
            TFileDocument source(file, "big.pdf");
            std::string got = CopyOf(source, options);
            // This says only that both routes agree. The checks that follow say that what they
            // agree on is right.
            ExpectSameObjects(expected, got);

            QPDF copy;
            copy.processMemoryFile("copy", got.data(), got.size());
            // qpdf repairs a damaged file and goes on with a warning, so a broken cross-reference
            // table would otherwise pass unnoticed.
            ASSERT_FALSE(copy.anyWarnings());
            QPDFObjectHandle test = copy.getRoot().getKey("/Test");
            // The source has "1 0 R \) 6 0 R" in the string, and again "6 0 R" in a comment behind
            // it. Neither is a reference, so neither may be renumbered, and the escaped
            // parenthesis must not end the string early.
            EXPECT_EQ(test.getKey("/S").getStringValue(), "1 0 R ) 6 0 R");
            EXPECT_EQ(test.getKey("/Page").getObjGen(), QPDFObjGen(3, 0));
            // In turn: a plain null, a page that is not copied, a node of the source's page tree,
            // and an object that does not exist. All come down to null, which in a dictionary is
            // the same as no key; qpdf's hasKey answers false for either spelling.
            for (const char* gone : {"/N", "/Left", "/Node", "/Missing"}) {
                EXPECT_FALSE(test.hasKey(gone)) << gone;
            }
            // The key is written /R#20 in the source, and qpdf gives names with their escapes
            // resolved, hence the space.
            EXPECT_TRUE(test.getKey("/R ").isArray());
            // In an array a dropped reference leaves a null behind, so the items after it keep
            // their places. Counting 1, 2.5, -3, +4, .5, (a), (b), the empty dictionary and the
            // empty array gives 0 to 8, and the page stands at 9.
            EXPECT_TRUE(test.getKey("/R ").getArrayItem(9).isNull()); // the page left out
            // The reference to the array stays a reference, to the same copy that /R#20 leads to.
            // Those to a name and to null are replaced by the values themselves, and the name /R
            // between them is not taken for the end of a reference.
            EXPECT_EQ(test.getKey("/Inner").getKey("/Deep").unparse(),
                      "[ " + test.getKey("/R ").unparse() + " /Name#20 /R null null ]");
            EXPECT_EQ(test.getKey("/Int").getIntValue(), 42);
            EXPECT_EQ(test.getKey("/Hex").getStringValue(), "AB");
            EXPECT_EQ(test.getKey("/Str").getStringValue(), "text (nested)");
            EXPECT_EQ(test.getKey("/Self").getObjGen(), test.getObjGen());
            // A /Parent key alone does not make an object part of the page tree: this annotation
            // is copied, and its /Parent leads to the copied page. Its /P named the page left out,
            // so that key goes.
            EXPECT_EQ(test.getKey("/Parented").getKey("/Parent").getObjGen(), QPDFObjGen(3, 0));
            EXPECT_FALSE(test.getKey("/Parented").hasKey("/P"));
            QPDFObjectHandle form = copy.getRoot().getKey("/Form");
            EXPECT_EQ(form.getDict().getKey("/Filter").getName(),
                      "/FlateDecode"); // compressed here
            // The form reaches the /Test dictionary by a second path, and both paths must end at
            // one copy.
            EXPECT_EQ(form.getDict().getKey("/Resources").getKey("/Font").getKey("/F1").getObjGen(),
                      test.getObjGen());
            // getStreamData undoes the filter, so the comparison holds whatever compression the
            // copy was stored with.
            std::shared_ptr<Buffer> formData = form.getStreamData();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(formData->getBuffer()),
                                  formData->getSize()),
                      data);
            std::shared_ptr<Buffer> text = test.getKey("/Packed").getStreamData();
            EXPECT_EQ(
                std::string(reinterpret_cast<const char*>(text->getBuffer()), text->getSize()),
                "BT /F1 12 Tf (1 0 R) Tj ET");
        }
    }
}

// Run on a file with plain objects and on one with object streams (read through the object
// reader, not by qpdf).
class SharedResources : public testing::TestWithParam<bool> {
protected:
    // Builds one file of three pages under a node whose resources hold more than any page uses.
    // Each object of interest has a /TestMark, so the tests can tell from the index file what came
    // along.
    void SetUp() override {
        Builder.UseObjectStreams(GetParam());
        auto font = [&](const char* mark) {
            return Builder.Object(std::string("<< /Type /Font /Subtype /Type1 /BaseFont "
                                              "/Helvetica /TestMark /") +
                                  mark + " >>");
        };
        auto image = [&](const char* mark) {
            return Builder.Stream("xyz", std::string("<< /Type /XObject /Subtype /Image /Width 1 "
                                                     "/Height 1 /ColorSpace /DeviceRGB "
                                                     "/BitsPerComponent 8 /TestMark /") +
                                             mark + " >>");
        };
        // A form without resources of its own draws with its user's.
        QPDFObjectHandle bareForm = Builder.Stream(
            "/GsB gs /F2 8 Tf", "<< /Type /XObject /Subtype /Form /BBox [ 0 0 10 10 ] "
                                "/TestMark /BareForm >>");
        // A form with its own, shared, resources uses only one of them.
        QPDFObjectHandle formResources = Builder.Object("<< >>");
        QPDFObjectHandle ownForm =
            Builder.Stream("/Inner Do", "<< /Type /XObject /Subtype /Form /BBox [ 0 0 10 10 ] "
                                        "/TestMark /OwnForm >>");
        // The form's resources are an object of their own, filled in below through the same
        // handle. /F9 and /Other are there to be left out: the form's content draws only /Inner.
        ownForm.getDict().replaceKey("/Resources", formResources);
        QPDFObjectHandle innerFonts = QPDFObjectHandle::newDictionary();
        innerFonts.replaceKey("/F9", font("FontOfFormUnused"));
        formResources.replaceKey("/Font", innerFonts);
        QPDFObjectHandle innerXObjects = QPDFObjectHandle::newDictionary();
        innerXObjects.replaceKey("/Inner", image("ImageOfForm"));
        innerXObjects.replaceKey("/Other", image("ImageOfFormUnused"));
        formResources.replaceKey("/XObject", innerXObjects);

        QPDFObjectHandle resources = Builder.Object("<< /ProcSet [ /PDF /Text ] >>");
        QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
        QPDFObjectHandle spaces = QPDFObjectHandle::newDictionary();
        for (const char* name : {"GsA", "GsB", "GsC"}) {
            states.replaceKey(std::string("/") + name,
                              Builder.Object(std::string("<< /TestMark /") + name + " >>"));
        }
        for (const char* name : {"CsA", "CsB"}) {
            // The null holds the place of the profile, which is set afterwards because it has to
            // be a reference to a stream. The marker sits on that stream, as an array cannot carry
            // one.
            QPDFObjectHandle space = Builder.Object("[ /ICCBased null ]");
            space.setArrayItem(
                1, Builder.Stream("icc", std::string("<< /N 3 /TestMark /") + name + " >>"));
            spaces.replaceKey(std::string("/") + name, space);
        }
        resources.replaceKey("/ExtGState", states);
        resources.replaceKey("/ColorSpace", spaces);
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey("/F1", font("F1"));
        fonts.replaceKey("/F2", font("F2"));
        fonts.replaceKey("/F3", font("F3"));
        // The fonts are an indirect dictionary while the other categories are direct, so cutting
        // down has to work for both.
        resources.replaceKey("/Font", Builder.Pdf().makeIndirectObject(fonts));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", image("Im1"));
        xobjects.replaceKey("/Im2", image("Im2"));
        xobjects.replaceKey("/Bare", bareForm);
        xobjects.replaceKey("/Own", ownForm);
        resources.replaceKey("/XObject", xobjects);

        QPDFObjectHandle node = Builder.AddNode();
        node.replaceKey("/Resources", resources); // shared by inheritance
        // The three pages divide the names among them. Page 1 uses F1, Im1, GsA and CsA; page 2
        // uses F3, Im2 and both forms, and through the bare form also F2 and GsB; page 3 uses F1
        // and CsB. Nothing uses GsC, and the expectations of the tests below follow from this.
        Builder.AddPage("BT /F1 12 Tf (a) Tj ET /Im1 Do /GsA gs /CsA cs", "", node);
        Builder.AddPage("BT /F3 12 Tf (b) Tj ET /Im2 Do /Bare Do /Own Do", "", node);
        Builder.AddPage("BT /F1 12 Tf (c) Tj ET /CsB cs", "", node);
        Builder.Save(Dir / "big.pdf");
    }

    TTempDir Dir;
    TPdfBuilder Builder;
};

TEST_P(SharedResources, OnlyWhatTheCopiedPagesUseIsCopied) {
    // RunIndex takes the first page, counted from 1, and the number of pages. It returns how many
    // were copied and leaves the result beside the big file as big-idx.pdf.
    ASSERT_EQ(RunIndex(Dir / "big.pdf", 1, 1), 1);
    TReadPdf index = ReadPdf(Dir / "big-idx.pdf");
    QPDFObjectHandle resources = index.Pages[0].getKey("/Resources");
    EXPECT_EQ(Keys(resources.getKey("/XObject")), std::set<std::string>{"/Im1"});
    EXPECT_EQ(Keys(resources.getKey("/ExtGState")), std::set<std::string>{"/GsA"});
    EXPECT_EQ(Keys(resources.getKey("/ColorSpace")), std::set<std::string>{"/CsA"});
    // /ProcSet is an array and holds no names that a content could ask for, so it is kept as it
    // is.
    EXPECT_TRUE(resources.getKey("/ProcSet").isArray());
    // The dictionaries above show only what the page names. The marks are gathered from the file's
    // objects, so a font or image that was written but is no longer named would show here.
    EXPECT_EQ(Marks(*index.Pdf), (std::set<std::string>{"/F1", "/Im1", "/GsA", "/CsA"}));
}

TEST_P(SharedResources, FormsAreFollowedAndTheirOwnResourcesCutDown) {
    ASSERT_EQ(RunIndex(Dir / "big.pdf", 2, 1, nullptr), 1);
    TReadPdf index = ReadPdf(Dir / "big-idx.pdf");
    QPDFObjectHandle resources = index.Pages[0].getKey("/Resources");
    // The page itself selects only /F3. /F2 is needed by the bare form, which has no resources and
    // looks its names up in the page's.
    EXPECT_EQ(Keys(resources.getKey("/Font")), (std::set<std::string>{"/F2", "/F3"}));
    EXPECT_EQ(Keys(resources.getKey("/XObject")), (std::set<std::string>{"/Bare", "/Im2", "/Own"}));
    EXPECT_EQ(Keys(resources.getKey("/ExtGState")), std::set<std::string>{"/GsB"});
    // A category of which nothing is used goes altogether, rather than staying as an empty
    // dictionary.
    EXPECT_FALSE(resources.hasKey("/ColorSpace"));
    // The own form brings /ImageOfForm but not /ImageOfFormUnused or /FontOfFormUnused: its
    // resources are cut down by its own content, not by the page's.
    EXPECT_EQ(Marks(*index.Pdf), (std::set<std::string>{"/F2", "/F3", "/Im2", "/BareForm",
                                                        "/OwnForm", "/ImageOfForm", "/GsB"}));
}

TEST_P(SharedResources, PagesThatShareResourcesShareTheCopies) {
    ASSERT_EQ(RunIndex(Dir / "big.pdf", 1, 3), 3);
    TReadPdf index = ReadPdf(Dir / "big-idx.pdf");
    // Pages 1 and 3 both select /F1. Their resource dictionaries may differ after the cut, but the
    // font inside must be the same object, which only the object numbers can show.
    QPDFObjectHandle first = index.Pages[0].getKey("/Resources").getKey("/Font").getKey("/F1");
    QPDFObjectHandle third = index.Pages[2].getKey("/Resources").getKey("/Font").getKey("/F1");
    EXPECT_EQ(first.getObjGen(), third.getObjGen()); // one font object, not two
    std::set<std::string> marks = Marks(*index.Pdf);
    EXPECT_EQ(marks.count("/GsC"), 0u);
    EXPECT_EQ(marks.count("/FontOfFormUnused"), 0u);
    EXPECT_EQ(marks.count("/ImageOfFormUnused"), 0u);
}

// The parameter is whether the source is written with object streams; the names only make the two
// runs readable in the test report.
INSTANTIATE_TEST_SUITE_P(, SharedResources, testing::Bool(), [](const auto& param) {
    return param.param ? "ObjectStreams" : "PlainObjects";
});

TEST(Copy, ContentThatCannotBeReadKeepsAllItsResources) {
    TTempDir dir;
    TPdfBuilder builder;
    QPDFObjectHandle page = builder.AddPage("", "/Resources << /Font << /F1 << /TestMark /F1 >> "
                                                "/F2 << /TestMark /F2 >> >> >>");
    // The bytes are not a zlib stream, so decoding fails and the names used stay unknown. Cutting
    // down by the few names found, here none, would take away fonts the page may need.
    page.replaceKey("/Contents", builder.Stream("garbage", "<< /Filter /FlateDecode >>"));
    builder.Save(dir / "big.pdf");
    ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1), 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    std::set<std::string> fonts = Keys(index.Pages[0].getKey("/Resources").getKey("/Font"));
    EXPECT_EQ(fonts.count("/F1"), 1u);
    EXPECT_EQ(fonts.count("/F2"), 1u);
}

TEST(Copy, InlineImagesHideNoNameThatIsDrawn) {
    struct TCase {
        const char* Label;
        const char* Content;
        std::set<std::string> Kept;
    };
    // In the first case an end at the first EI would leave "(" to open a string that runs to the
    // ")" near the end of the line. /Im1 would lie inside that string and be cut away although it
    // is drawn.
    const TCase cases[] = {
        // Ten bytes of rows, "EI (" among them: the image ends at the second EI, /Im1 is drawn.
        {"an EI within the rows of an image",
         "q 100 0 0 100 0 0 cm BI /W 10 /H 1 /BPC 8 /CS /G ID A EI (AAAAAA EI /Im1 Do % )\nQ",
         {"/Im1"}},
        {"a bare ID", "q 100 0 0 100 0 0 cm ID /Im1 Do EI Q", {"/Im1"}},
        {"data whose end only decoding tells",
         "BI /W 1 /H 1 /CS /G /BPC 8 /F /Fl ID xx EI /Im1 Do",
         {"/Im1", "/Im2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTempDir dir;
        TPdfBuilder builder;
        auto image = [&](const char* mark) {
            // One grey pixel of 8 bits, so a single byte is the whole image.
            return builder.Stream("\x80", std::string("<< /Type /XObject /Subtype /Image /Width 1 "
                                                      "/Height 1 /BitsPerComponent 8 "
                                                      "/ColorSpace /DeviceGray /TestMark /") +
                                              mark + " >>");
        };
        QPDFObjectHandle page = builder.AddPage(c.Content);
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", image("Im1"));
        xobjects.replaceKey("/Im2", image("Im2"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
        builder.Save(dir / "big.pdf");
        ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1), 1);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        // Where the content is understood, only /Im1 stays. In the last case the end of the image
        // data is not known, so /Im2 stays as well, though nothing draws it.
        EXPECT_EQ(Keys(index.Pages[0].getKey("/Resources").getKey("/XObject")), c.Kept);
    }
}

// Also where pages and nodes carry no /Type: the page tree, not the key, tells what a page is.
TEST(Copy, NothingOfThePagesLeftOutIsCopied) {
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "with /Type" : "without /Type");
        TTempDir dir;
        TPdfBuilder builder;
        builder.AddPages(5);
        QPDFObjectHandle pages[5];
        int i = 0;
        for (auto& kid : builder.Root().getKey("/Kids").aitems()) {
            // The handles share the builder's objects, so removing a key through `kid` changes the
            // page that is saved. The array has room for just the five pages added above.
            pages[i++] = kid;
            if (!typed) {
                kid.removeKey("/Type");
            }
        }
        if (!typed) {
            builder.Root().removeKey("/Type");
        }
        // Page 3 reaches page 5 through an object, and its annotation points at its own page.
        QPDFObjectHandle note = builder.Object(
            "<< /Type /Annot /Subtype /Text /Rect [ 0 0 10 10 ] /Contents (note) >>");
        note.replaceKey("/P", pages[2]);
        pages[2].replaceKey("/Annots", QPDFObjectHandle::newArray({note}));
        // The nulls are placeholders for references set below. Following /Link would bring in page
        // 5, and following /Node the whole page tree with its other pages.
        QPDFObjectHandle piece = builder.Object("<< /Link null /Node null >>");
        piece.replaceKey("/Link", pages[4]);
        piece.replaceKey("/Node", builder.Root());
        pages[2].replaceKey("/PieceInfo", piece);
        builder.Save(dir / "big.pdf");

        ASSERT_EQ(RunIndex(dir / "big.pdf", 3, 1, nullptr), 1);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        std::vector<int> testPages;
        for (auto& object : AllObjects(*index.Pdf)) {
            if (object.isDictionary() && object.hasKey("/TestPage")) {
                testPages.push_back(TestPageOf(object));
            }
        }
        // A vector and not a set, so a second copy of page 3 fails the test just as another page
        // would.
        EXPECT_EQ(testPages, std::vector<int>{3});
        QPDFObjectHandle copiedNote = index.Pages[0].getKey("/Annots").getArrayItem(0);
        // The annotation's way back to its page has to lead to the page of the index file, not to
        // a further copy of it.
        EXPECT_EQ(copiedNote.getKey("/P").getObjGen(), index.Pages[0].getObjGen());
        EXPECT_TRUE(index.Pages[0].getKey("/PieceInfo").getKey("/Link").isNull());
        EXPECT_TRUE(index.Pages[0].getKey("/PieceInfo").getKey("/Node").isNull());
    }
}

TEST(Copy, LinksLeadToCopiedPagesOrIntoTheBigFileOrAreDropped) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.AddPages(6);
    std::vector<QPDFObjectHandle> pages = builder.Root().getKey("/Kids").getArrayAsVector();
    // `target` is a page counted from 1. With 0 no destination is added, and the link has only
    // what `how` spells out, such as a named destination or a URI.
    auto link = [&](const std::string& mark, const std::string& how, int target) {
        std::string text = "<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] /TestMark /" + mark +
                           " " + how + " >>";
        QPDFObjectHandle annot = builder.Object(text);
        if (target > 0) {
            // Parsed with a null in the page's place, since text parsed without a document cannot
            // hold a reference; the page is set in the next step.
            QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null /XYZ 10 20 0 ]");
            dest.setArrayItem(0, pages[static_cast<size_t>(target - 1)]);
            // A link with an action takes its destination as the action's /D, one without as its
            // own /Dest. Both forms have to be handled by the copy.
            if (how.find("/A") != std::string::npos) {
                annot.getKey("/A").replaceKey("/D", dest);
            } else {
                annot.replaceKey("/Dest", dest);
            }
        }
        return annot;
    };
    // On page 3; the run is pages 3 to 4.
    pages[2].replaceKey("/Annots",
                        QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                            link("DestIn", "", 4),
                            link("DestOut", "", 6),
                            link("GoToIn", "/A << /S /GoTo >>", 3),
                            link("GoToOut", "/A << /S /GoTo >>", 1),
                            link("Named", "/Dest (chapter1)", 0),
                            link("GoToNamed", "/A << /S /GoTo /D /chapter1 >>", 0),
                            link("Uri", "/A << /S /URI /URI (https://example.org/) >>", 0),
                            link("Remote", "/A << /S /GoToR /F (other.pdf) /D [ 0 /Fit ] >>", 0),
                        }));
    builder.Save(dir / "big.pdf");

    // Pages 3 and 4 of the big file become Pages[0] and Pages[1] of the index, which is how the
    // targets below are to be read.
    ASSERT_EQ(RunIndex(dir / "big.pdf", 3, 2), 2);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    std::map<std::string, QPDFObjectHandle> kept;
    for (auto& annot : index.Pages[0].getKey("/Annots").aitems()) {
        // Annotations without a marker are passed over, so the test speaks only of the links it
        // made.
        if (annot.getKey("/TestMark").isName()) {
            kept[annot.getKey("/TestMark").getName()] = annot;
        }
    }
    std::set<std::string> names;
    for (auto& [name, annot] : kept) {
        names.insert(name);
    }
    // Named destinations that name nothing (this file has no names) are dropped.
    EXPECT_EQ(names, (std::set<std::string>{"/DestIn", "/DestOut", "/GoToIn", "/GoToOut", "/Uri",
                                            "/Remote"}));
    // Checked before the lookup because operator[] of a map would add an empty handle for a
    // missing link.
    ASSERT_EQ(kept.count("/DestIn"), 1u);
    QPDFObjectHandle dest = kept["/DestIn"].getKey("/Dest");
    EXPECT_EQ(dest.getArrayItem(0).getObjGen(), index.Pages[1].getObjGen());
    EXPECT_EQ(dest.getArrayItem(1).getName(), "/XYZ");
    // The destination is [ page /XYZ 10 20 0 ], so item 3 is the 20: the position on the page
    // survives the change of the page reference.
    EXPECT_EQ(dest.getArrayItem(3).getIntValue(), 20);
    ASSERT_EQ(kept.count("/GoToIn"), 1u);
    EXPECT_EQ(kept["/GoToIn"].getKey("/A").getKey("/D").getArrayItem(0).getObjGen(),
              index.Pages[0].getObjGen());
    EXPECT_EQ(kept["/Remote"].getKey("/A").getKey("/F").getStringValue(), "other.pdf");
    EXPECT_EQ(kept["/Uri"].getKey("/A").getKey("/URI").getStringValue(), "https://example.org/");

    // Pages outside the run: a remote go-to into the big file, the view kept.
    for (auto [name, page] : {std::pair{"/DestOut", 5}, {"/GoToOut", 0}}) {
        // A destination in another file names its page by an index from 0 instead of a reference:
        // page 6 of the big file becomes 5, and page 1 becomes 0.
        SCOPED_TRACE(name);
        QPDFObjectHandle annot = kept[name];
        // The link now works through its action, so the old /Dest must not stay beside it.
        EXPECT_FALSE(annot.hasKey("/Dest"));
        QPDFObjectHandle action = annot.getKey("/A");
        EXPECT_EQ(action.getKey("/S").getName(), "/GoToR");
        // The outer /F is a file specification dictionary and the inner one its file name. The
        // name has no directory, so the link looks for the big file beside the index.
        EXPECT_EQ(action.getKey("/F").getKey("/F").getStringValue(), "big.pdf");
        EXPECT_EQ(action.getKey("/D").unparse(), "[ " + std::to_string(page) + " /XYZ 10 20 0 ]");
    }
}

TEST(Copy, PageAttributesInheritedFromTheTreeAreKept) {
    // The page tree is read through the object reader when it lies in object streams.
    for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(objectStreams ? "object streams" : "plain objects");
        TTempDir dir;
        TPdfBuilder builder;
        builder.UseObjectStreams(objectStreams);
        // The index has a page tree of its own, so what a page inherits from these nodes is lost
        // unless it is written into the page itself.
        QPDFObjectHandle node =
            builder.AddNode("/MediaBox [ 0 0 300 400 ] /CropBox [ 10 10 290 390 ] "
                            "/Rotate 90 /Resources << /Font << /F1 << /TestMark "
                            "/F1 >> >> >>");
        // A second level, which sets only the rotation. The nearest node wins, so its page gets
        // 180 and not 90, while the boxes and the fonts come from the outer node.
        QPDFObjectHandle inner = builder.AddNode("/Rotate 180", node);
        builder.AddPage("BT /F1 1 Tf ET", "", inner, true);
        // The page's own values go before the node's. A /Rotate of 0 is the usual default, but
        // here it has to count as given, or the page would come out turned by the node's 90.
        builder.AddPage("BT /F1 1 Tf ET", "/Rotate 0 /MediaBox [ 0 0 100 100 ]", node);
        builder.Save(dir / "big.pdf");
        ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 2, nullptr), 2);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        QPDFObjectHandle first = index.Pages[0];
        // The inherited values are looked for directly on the page dictionary: getKey does not
        // climb the tree.
        EXPECT_EQ(first.getKey("/MediaBox").unparse(), "[ 0 0 300 400 ]");
        EXPECT_EQ(first.getKey("/CropBox").unparse(), "[ 10 10 290 390 ]");
        EXPECT_EQ(first.getKey("/Rotate").getIntValue(), 180);
        EXPECT_EQ(Keys(first.getKey("/Resources").getKey("/Font")), std::set<std::string>{"/F1"});
        QPDFObjectHandle second = index.Pages[1];
        EXPECT_EQ(second.getKey("/MediaBox").unparse(), "[ 0 0 100 100 ]");
        EXPECT_EQ(second.getKey("/Rotate").getIntValue(), 0);
    }
}

} // namespace
} // namespace quorvix::test
