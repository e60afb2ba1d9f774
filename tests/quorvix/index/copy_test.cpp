// What the index file carries: only what its pages use, links only where they lead.
#include "tests/quorvix/test_support.h"

#include "quorvix/index/copier.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/platform/platform_file.h"
#include "quorvix/read/file_document.h"

#include <gtest/gtest.h>
#include <memory>
#include <qpdf/QPDFWriter.hh>
#include <set>

namespace quorvix::test {
namespace {

std::set<std::string> Keys(QPDFObjectHandle dict) {
    return dict.isDictionary() ? dict.getKeys() : std::set<std::string>{};
}

// Objects of the index file that carry the marker /TestMark with the given name.
std::set<std::string> Marks(QPDF& pdf) {
    std::set<std::string> marks;
    for (auto& object : AllObjects(pdf)) {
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
    if (value.isIndirect() && value.isScalar()) {
        return value.shallowCopy().unparse();
    }
    if (value.isIndirect()) {
        if (depth == 0) {
            return "R";
        }
        std::string text = "{";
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
    font.replaceKey("/Widths", builder.Object("[ 250 333.5 -7 ]"));
    font.replaceKey("/Size", builder.Object("12"));
    font.replaceKey("/Self", font);
    builder.Pdf().getRoot().replaceKey("/TestFont", font);
    for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(objectStreams);
        builder.UseObjectStreams(objectStreams);
        std::string bytes = builder.SaveToString();
        auto source = std::make_unique<QPDF>();
        source->processMemoryFile("big", bytes.data(), bytes.size());
        QPDFObjectHandle original = source->getRoot().getKey("/TestFont");
        std::string expected = Spelled(original);

        source.reset();
        TTempDir dir;
        WriteFileBytes(dir / "big.pdf", bytes);
        // The copy is written while the big file is read, and read back once it is closed.
        TStringSink sink;
        {
            TReadOnlyFile file(dir / "big.pdf");
            TFileDocument document(file, "big.pdf");
            TPdfWriter writer(sink, "1.7", TWriterOptions{objectStreams, objectStreams});
            TCopier copier(document, writer);
            TRef catalog = writer.Reserve();
            TRef pages = writer.Reserve();
            TDictionary root;
            root.Set("Type", TValue::Name("Catalog"));
            root.Set("Pages", TValue::Reference(pages));
            root.Set("TestFont", copier.Copy(document.Catalog().Get("TestFont")));
            writer.Write(catalog, TValue::Dictionary(std::move(root)));
            TDictionary tree;
            tree.Set("Type", TValue::Name("Pages"));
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

// Run on a file with plain objects and on one with object streams (read through the object
// reader, not by qpdf).
class SharedResources : public testing::TestWithParam<bool> {
protected:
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
        resources.replaceKey("/Font", Builder.Pdf().makeIndirectObject(fonts));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im1", image("Im1"));
        xobjects.replaceKey("/Im2", image("Im2"));
        xobjects.replaceKey("/Bare", bareForm);
        xobjects.replaceKey("/Own", ownForm);
        resources.replaceKey("/XObject", xobjects);

        QPDFObjectHandle node = Builder.AddNode();
        node.replaceKey("/Resources", resources); // shared by inheritance
        Builder.AddPage("BT /F1 12 Tf (a) Tj ET /Im1 Do /GsA gs /CsA cs", "", node);
        Builder.AddPage("BT /F3 12 Tf (b) Tj ET /Im2 Do /Bare Do /Own Do", "", node);
        Builder.AddPage("BT /F1 12 Tf (c) Tj ET /CsB cs", "", node);
        Builder.Save(Dir / "big.pdf");
    }

    TTempDir Dir;
    TPdfBuilder Builder;
};

TEST_P(SharedResources, OnlyWhatTheCopiedPagesUseIsCopied) {
    ASSERT_EQ(RunIndex(Dir / "big.pdf", 1, 1), 1);
    TReadPdf index = ReadPdf(Dir / "big-idx.pdf");
    QPDFObjectHandle resources = index.Pages[0].getKey("/Resources");
    EXPECT_EQ(Keys(resources.getKey("/XObject")), std::set<std::string>{"/Im1"});
    EXPECT_EQ(Keys(resources.getKey("/ExtGState")), std::set<std::string>{"/GsA"});
    EXPECT_EQ(Keys(resources.getKey("/ColorSpace")), std::set<std::string>{"/CsA"});
    EXPECT_TRUE(resources.getKey("/ProcSet").isArray());
    EXPECT_EQ(Marks(*index.Pdf), (std::set<std::string>{"/F1", "/Im1", "/GsA", "/CsA"}));
}

TEST_P(SharedResources, FormsAreFollowedAndTheirOwnResourcesCutDown) {
    ASSERT_EQ(RunIndex(Dir / "big.pdf", 2, 1, nullptr), 1);
    TReadPdf index = ReadPdf(Dir / "big-idx.pdf");
    QPDFObjectHandle resources = index.Pages[0].getKey("/Resources");
    EXPECT_EQ(Keys(resources.getKey("/Font")), (std::set<std::string>{"/F2", "/F3"}));
    EXPECT_EQ(Keys(resources.getKey("/XObject")), (std::set<std::string>{"/Bare", "/Im2", "/Own"}));
    EXPECT_EQ(Keys(resources.getKey("/ExtGState")), std::set<std::string>{"/GsB"});
    EXPECT_FALSE(resources.hasKey("/ColorSpace"));
    EXPECT_EQ(Marks(*index.Pdf), (std::set<std::string>{"/F2", "/F3", "/Im2", "/BareForm",
                                                        "/OwnForm", "/ImageOfForm", "/GsB"}));
}

TEST_P(SharedResources, PagesThatShareResourcesShareTheCopies) {
    ASSERT_EQ(RunIndex(Dir / "big.pdf", 1, 3), 3);
    TReadPdf index = ReadPdf(Dir / "big-idx.pdf");
    QPDFObjectHandle first = index.Pages[0].getKey("/Resources").getKey("/Font").getKey("/F1");
    QPDFObjectHandle third = index.Pages[2].getKey("/Resources").getKey("/Font").getKey("/F1");
    EXPECT_EQ(first.getObjGen(), third.getObjGen()); // one font object, not two
    std::set<std::string> marks = Marks(*index.Pdf);
    EXPECT_EQ(marks.count("/GsC"), 0u);
    EXPECT_EQ(marks.count("/FontOfFormUnused"), 0u);
    EXPECT_EQ(marks.count("/ImageOfFormUnused"), 0u);
}

INSTANTIATE_TEST_SUITE_P(, SharedResources, testing::Bool(), [](const auto& param) {
    return param.param ? "ObjectStreams" : "PlainObjects";
});

TEST(Copy, ContentThatCannotBeReadKeepsAllItsResources) {
    TTempDir dir;
    TPdfBuilder builder;
    QPDFObjectHandle page = builder.AddPage("", "/Resources << /Font << /F1 << /TestMark /F1 >> "
                                                "/F2 << /TestMark /F2 >> >> >>");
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
        EXPECT_EQ(testPages, std::vector<int>{3});
        QPDFObjectHandle copiedNote = index.Pages[0].getKey("/Annots").getArrayItem(0);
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
    auto link = [&](const std::string& mark, const std::string& how, int target) {
        std::string text = "<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] /TestMark /" + mark +
                           " " + how + " >>";
        QPDFObjectHandle annot = builder.Object(text);
        if (target > 0) {
            QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null /XYZ 10 20 0 ]");
            dest.setArrayItem(0, pages[static_cast<size_t>(target - 1)]);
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

    ASSERT_EQ(RunIndex(dir / "big.pdf", 3, 2), 2);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    std::map<std::string, QPDFObjectHandle> kept;
    for (auto& annot : index.Pages[0].getKey("/Annots").aitems()) {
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
    ASSERT_EQ(kept.count("/DestIn"), 1u);
    QPDFObjectHandle dest = kept["/DestIn"].getKey("/Dest");
    EXPECT_EQ(dest.getArrayItem(0).getObjGen(), index.Pages[1].getObjGen());
    EXPECT_EQ(dest.getArrayItem(1).getName(), "/XYZ");
    EXPECT_EQ(dest.getArrayItem(3).getIntValue(), 20);
    ASSERT_EQ(kept.count("/GoToIn"), 1u);
    EXPECT_EQ(kept["/GoToIn"].getKey("/A").getKey("/D").getArrayItem(0).getObjGen(),
              index.Pages[0].getObjGen());
    EXPECT_EQ(kept["/Remote"].getKey("/A").getKey("/F").getStringValue(), "other.pdf");
    EXPECT_EQ(kept["/Uri"].getKey("/A").getKey("/URI").getStringValue(), "https://example.org/");

    // Pages outside the run: a remote go-to into the big file, the view kept.
    for (auto [name, page] : {std::pair{"/DestOut", 5}, {"/GoToOut", 0}}) {
        SCOPED_TRACE(name);
        QPDFObjectHandle annot = kept[name];
        EXPECT_FALSE(annot.hasKey("/Dest"));
        QPDFObjectHandle action = annot.getKey("/A");
        EXPECT_EQ(action.getKey("/S").getName(), "/GoToR");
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
        QPDFObjectHandle node =
            builder.AddNode("/MediaBox [ 0 0 300 400 ] /CropBox [ 10 10 290 390 ] "
                            "/Rotate 90 /Resources << /Font << /F1 << /TestMark "
                            "/F1 >> >> >>");
        QPDFObjectHandle inner = builder.AddNode("/Rotate 180", node);
        builder.AddPage("BT /F1 1 Tf ET", "", inner, true);
        builder.AddPage("BT /F1 1 Tf ET", "/Rotate 0 /MediaBox [ 0 0 100 100 ]", node);
        builder.Save(dir / "big.pdf");
        ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 2, nullptr), 2);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        QPDFObjectHandle first = index.Pages[0];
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
