// A page whose resources are its own and whose one content stream is long keeps that stream, as
// it lies, as a form XObject drawn before the stamp; every other page is scanned as before.
#include "quorvix/index/page_form.h"
#include "tests/quorvix/test_support.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace quorvix::test {
namespace {

// A long content stream: `lines` blue strokes at places that only `seed` decides, after
// `prefix`; about 9 bytes a line once compressed.
std::string LongContent(uint32_t seed, int lines = 3000, const std::string& prefix = "") {
    // The prefix comes first and is not closed, so the state it sets stays in force for the
    // strokes. The colour is set after it, so they are blue even if the prefix chose another.
    std::string content = prefix + "0 0 1 RG\n";
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits are brought into 100 to 499: an upper half of 1234 gives 100 + 34 =
        // 134. The state wraps at 32 bits, so a seed repeats its numbers on every run.
        return 100 + (state >> 16) % 400;
    };
    for (int i = 0; i < lines; ++i) {
        content += std::to_string(next()) + ' ' + std::to_string(next()) + " m " +
                   std::to_string(next()) + ' ' + std::to_string(next()) + " l S\n";
    }
    return content;
}

// Adds a page drawing `content` with `resources` to `b`.
QPDFObjectHandle AddPage(TPdfBuilder& b, const std::string& content, QPDFObjectHandle resources,
                         const std::string& entries = "") {
    QPDFObjectHandle page = b.AddPage(content, entries);
    page.replaceKey("/Resources", resources);
    return page;
}

// The form an index page draws its content with, or null when it draws its content itself.
QPDFObjectHandle FormOf(QPDFObjectHandle page) {
    QPDFObjectHandle form = page.getKey("/Resources").getKey("/XObject").getKey("/QvxPage");
    // Both signs are required: a form under this name and a single content stream. A scanned page
    // has an array as its /Contents and gives null, on which the callers' isStream() is false.
    if (!page.getKey("/Contents").isStream() || !form.isStream()) {
        return QPDFObjectHandle::newNull();
    }
    return form;
}

struct TShape {
    const char* Name;
    // Adds the big file's pages.
    std::function<void(TPdfBuilder&)> Build;
    // First counts the big file's pages from 1. Count is also the number RunIndex must return and
    // the size Form must have, so a change to one needs a change to the other.
    int First, Count;
    std::vector<bool> Form; // of each index page
};

void PrintTo(const TShape& shape, std::ostream* out) {
    *out << shape.Name;
}

// Each call makes a new dictionary. Shapes whose pages must share resources call this once and
// pass the handle on; those whose pages must not share call it for each page, though the
// dictionaries read the same.
QPDFObjectHandle Resources(TPdfBuilder& b) {
    return b.Object("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> "
                    ">>");
}

const TShape Shapes[] = {
    {"OwnResourcesByReference",
     [](TPdfBuilder& b) { AddPage(b, LongContent(1), Resources(b)); },
     1,
     1,
     {true}},
    {"OwnDirectResources",
     [](TPdfBuilder& b) { b.AddPage(LongContent(1), "/Resources << /ProcSet [ /PDF ] >>"); },
     1,
     1,
     {true}},
    {"TransparencyGroupOnThePage",
     [](TPdfBuilder& b) {
         AddPage(b, LongContent(1), Resources(b), "/Group << /S /Transparency /CS /DeviceRGB >>");
     },
     1,
     1,
     {true}},
    {"NoResources", [](TPdfBuilder& b) { b.AddPage(LongContent(1)); }, 1, 1, {false}},
    {"InheritedResources",
     [](TPdfBuilder& b) {
         QPDFObjectHandle node = b.AddNode();
         node.replaceKey("/Resources", Resources(b));
         b.AddPage(LongContent(1), "", node);
     },
     1,
     1,
     {false}},
    {"ShortStream",
     [](TPdfBuilder& b) { AddPage(b, LongContent(1, 3), Resources(b)); },
     1,
     1,
     {false}},
    {"TwoStreams",
     [](TPdfBuilder& b) {
         QPDFObjectHandle page = AddPage(b, "", Resources(b));
         page.replaceKey("/Contents", QPDFObjectHandle::newArray(
                                          {b.Stream(LongContent(1)), b.Stream(LongContent(2))}));
     },
     1,
     1,
     {false}},
    {"StreamAlreadyAForm",
     [](TPdfBuilder& b) {
         QPDFObjectHandle page = AddPage(b, "", Resources(b));
         // These keys mean nothing while the stream is page content, but drawn as a form it would
         // be clipped to a 10 by 10 box and shown at twice the size.
         page.replaceKey("/Contents", b.Stream(LongContent(1),
                                               "<< /Type /XObject /Subtype /Form "
                                               "/BBox [ 0 0 10 10 ] /Matrix [ 2 0 0 2 0 0 ] >>"));
     },
     1,
     1,
     {false}},
    {"ResourcesOfPagesWithOtherContent",
     [](TPdfBuilder& b) {
         QPDFObjectHandle resources = Resources(b);
         AddPage(b, LongContent(1), resources);
         AddPage(b, LongContent(2), resources);
     },
     1,
     2,
     {false, false}},
    {"ResourcesOfTheNeighboursWithOtherContent",
     [](TPdfBuilder& b) {
         // The run takes page 2 alone, yet pages 1 and 3 still count: the resources are shared
         // within the big file, even though the other pages that use them stay out of the index.
         QPDFObjectHandle resources = Resources(b);
         for (uint32_t seed = 1; seed <= 3; ++seed) {
             AddPage(b, LongContent(seed), resources);
         }
     },
     2,
     1,
     {false}},
    {"ContentAndResourcesSharedByCopies",
     [](TPdfBuilder& b) {
         // Shared resources are no obstacle here because the content is shared too: the three
         // pages draw the same thing, and the last check of the test wants one form between them.
         QPDFObjectHandle resources = Resources(b);
         QPDFObjectHandle content = b.Stream(LongContent(1));
         for (int i = 0; i < 3; ++i) {
             AddPage(b, "", resources).replaceKey("/Contents", content);
         }
     },
     1,
     3,
     {true, true, true}},
    {"ContentSharedByPagesWithOtherResources",
     [](TPdfBuilder& b) {
         // A form carries one /Resources, so the same form cannot serve two dictionaries. The
         // first page gets the form and the second is scanned.
         QPDFObjectHandle content = b.Stream(LongContent(1));
         AddPage(b, "", Resources(b)).replaceKey("/Contents", content);
         AddPage(b, "", Resources(b)).replaceKey("/Contents", content);
     },
     1,
     2,
     {true, false}},
    {"AppearanceWithoutResources",
     [](TPdfBuilder& b) { b.AddWidget(AddPage(b, LongContent(1), Resources(b)), "/FT /Btn"); },
     1,
     1,
     {false}},
    {"AppearanceWithResources",
     [](TPdfBuilder& b) {
         QPDFObjectHandle page = AddPage(b, LongContent(1), Resources(b));
         QPDFObjectHandle square = b.Object("<< /Type /Annot /Subtype /Square /Rect [ 0 0 50 20 ] "
                                            "/AP << /N << >> >> >>");
         // /N is a dictionary of appearance states here, so the stream lies one level deeper than
         // an appearance given directly. It is added by key because a stream is an indirect object
         // and cannot be written inside the text of another. Its /Resources is present, though
         // empty, and the page is still expected to use a form.
         square.getKey("/AP").getKey("/N").replaceKey(
             "/On", b.Stream("0 0 1 rg 0 0 50 20 re f",
                             "<< /Subtype /Form /BBox [ 0 0 50 20 ] /Resources << >> >>"));
         page.replaceKey("/Annots", QPDFObjectHandle::newArray({square}));
     },
     1,
     1,
     {true}},
    {"MediaBoxNotFourNumbers",
     [](TPdfBuilder& b) { AddPage(b, LongContent(1), Resources(b), "/MediaBox [ 0 0 612 ]"); },
     1,
     1,
     {false}},
};

class PageForm : public testing::TestWithParam<TShape> {};

TEST_P(PageForm, IsUsedWhereNothingNeedsScanning) {
    const TShape& shape = GetParam();
    TTempDir dir;
    TPdfBuilder builder;
    shape.Build(builder);
    builder.Save(dir / "big.pdf");
    ASSERT_EQ(RunIndex(dir / "big.pdf", shape.First, shape.Count), shape.Count);
    TReadPdf big = ReadPdf(dir / "big.pdf");
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    ASSERT_EQ(index.Pages.size(), shape.Form.size());
    for (size_t i = 0; i < index.Pages.size(); ++i) {
        SCOPED_TRACE(i);
        QPDFObjectHandle page = index.Pages[i];
        QPDFObjectHandle form = FormOf(page);
        ASSERT_EQ(form.isStream(), shape.Form[i]);
        // TestPageOf counts from 1 and Pages from 0. A run may start past page 1: with First = 2,
        // index page 0 belongs to big.Pages[1].
        QPDFObjectHandle source = big.Pages[static_cast<size_t>(TestPageOf(page) - 1)];
        if (!shape.Form[i]) {
            // As before: the big file's streams between our own.
            QPDFObjectHandle contents = page.getKey("/Contents");
            ASSERT_TRUE(contents.isArray());
            EXPECT_EQ(contents.getArrayItem(0).getStreamData()->getSize(), 2u); // q
            continue;
        }
        // The big file's stream as it lies, with the keys of a form and nothing else.
        QPDFObjectHandle stream = source.getKey("/Contents");
        // The first size is that of the stored, compressed bytes, the second that of the decoded
        // ones. Content that was unpacked and compressed anew could match in the second and still
        // differ in the first.
        EXPECT_EQ(form.getRawStreamData()->getSize(), stream.getRawStreamData()->getSize());
        EXPECT_EQ(form.getStreamData()->getSize(), stream.getStreamData()->getSize());
        EXPECT_EQ(form.getDict().getKey("/Subtype").getName(), "/Form");
        EXPECT_EQ(form.getDict().getKey("/BBox").unparse(), source.getKey("/MediaBox").unparse());
        EXPECT_EQ(form.getDict().getKey("/Resources").unparse().size() > 0, true);
        EXPECT_EQ(form.getDict().getKey("/Resources").getKeys(),
                  source.getKey("/Resources").getKeys());
        std::set<std::string> keys = form.getDict().getKeys();
        // The set is exact: a /Group, /Matrix or /Type added to the form would fail here.
        EXPECT_EQ(keys,
                  (std::set<std::string>{"/BBox", "/Filter", "/Length", "/Resources", "/Subtype"}));
        // A transparency group stays the page's: the form is none, and draws as the page did.
        EXPECT_EQ(page.getKey("/Group").unparse(), source.getKey("/Group").unparse());
        // The page draws the form and then the stamp, with resources of its own.
        std::string drawing =
            page.getKey("/Contents").getStreamData()->getSize() > 0
                ? std::string(reinterpret_cast<const char*>(
                                  page.getKey("/Contents").getStreamData()->getBuffer()),
                              FormDrawing.size())
                : "";
        EXPECT_EQ(drawing, FormDrawing);
        // Other resource names of the big file's page, such as /ProcSet, must be in the form
        // alone.
        EXPECT_EQ(page.getKey("/Resources").getKeys(),
                  (std::set<std::string>{"/Font", "/XObject"}));
        EXPECT_TRUE(page.getKey("/Resources").getKey("/Font").getKey("/QvxHelv").isDictionary());
    }
    // A stream that several pages draw is one form.
    std::set<QPDFObjGen> forms;
    size_t formPages = 0;
    std::set<QPDFObjGen> sources;
    for (size_t i = 0; i < index.Pages.size(); ++i) {
        if (shape.Form[i]) {
            ++formPages;
            // Object numbers of two files cannot be compared with each other, so each file's are
            // gathered in a set of its own and only the sizes are matched. Three copies of one
            // page give 1 and 1; a shape without forms gives 0 and 0.
            forms.insert(FormOf(index.Pages[i]).getObjGen());
            sources.insert(big.Pages[static_cast<size_t>(TestPageOf(index.Pages[i]) - 1)]
                               .getKey("/Contents")
                               .getObjGen());
        }
    }
    EXPECT_EQ(forms.size(), sources.size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, PageForm, testing::ValuesIn(Shapes),
                         [](const testing::TestParamInfo<TShape>& param) {
                             return std::string(param.param.Name);
                         });

TEST(PageForm, NoStampMeansTheContentAsItIs) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.AddPage(LongContent(1), "/Resources << /ProcSet [ /PDF ] >>");
    builder.Save(dir / "big.pdf");
    // The empty text turns the stamp off. The same page gets a form in OwnDirectResources, so the
    // difference comes from the missing stamp alone.
    ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1, ""), 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    QPDFObjectHandle contents = index.Pages[0].getKey("/Contents");
    ASSERT_TRUE(contents.isStream());
    EXPECT_FALSE(contents.getDict().hasKey("/Subtype"));
    EXPECT_FALSE(index.Pages[0].getKey("/Resources").hasKey("/XObject"));
}

#ifndef _WIN32
// The displayed page: the stamp in the page's initial state whatever the content leaves behind,
// and the content as the big file shows it. Rendered with pdftoppm, so not on Windows.
TEST(PageForm, TheStampIsDrawnInTheInitialStateAfterTheContent) {
    struct TCase {
        const char* Name;
        std::string Prefix; // of the content, left in force
    } cases[] = {
        {"SavesLeftOpen", "q q q "},
        {"Matrix", "q 0.2 0 0 0.2 0 0 cm "},
        {"Colour", "0 1 0 rg 0 1 0 RG "},
        {"ClipAndTextState", "q 0 0 5 5 re W n 3 Tr 10 Tz 40 Ts 5 Tc "},
        {"UnmatchedRestores", "Q Q 0.5 0 0 0.5 0 0 cm "},
    };
    TTempDir dir;
    TPdfBuilder plain;
    plain.AddPage("0 0 1 RG 100 100 m 500 500 l S", "/Resources << /ProcSet [ /PDF ] >>");
    plain.Save(dir / "plain.pdf");
    ASSERT_EQ(RunIndex(dir / "plain.pdf", 1, 1, "Index", 3, 3), 1);
    // This short page is drawn the scanned way, as in ShortStream, so the boxes below are compared
    // across the two ways of building an index page. Position 3 is the top right corner and colour
    // 3 is red.
    TPixelBox expected = RenderedBox(dir / "plain-idx.pdf", 1, 0xFF0000);
    ASSERT_TRUE(expected.Found);
    // A stamp that inherited the content's state would show it: the Matrix case would shrink 12
    // point text to 2.4 points and move it towards the origin, and the 5 by 5 clip would hide it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPdfBuilder builder;
        // The prefix goes in front of the full 3000 strokes because a short stream would not
        // become a form, and the check on FormOf would then stop the test.
        builder.AddPage(LongContent(7, 3000, c.Prefix), "/Resources << /ProcSet [ /PDF ] >>");
        builder.Save(dir / "big.pdf");
        ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1, "Index", 3, 3), 1);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        ASSERT_TRUE(FormOf(index.Pages[0]).isStream());
        TPixelBox stamp = RenderedBox(dir / "big-idx.pdf", 1, 0xFF0000);
        ASSERT_TRUE(stamp.Found);
        EXPECT_EQ(stamp.Left, expected.Left);
        EXPECT_EQ(stamp.Top, expected.Top);
        EXPECT_EQ(stamp.Right, expected.Right);
        EXPECT_EQ(stamp.Bottom, expected.Bottom);
    }
}

TEST(PageForm, TheIndexPageShowsTheBigFilesPageAndTheStamp) {
    TTempDir dir;
    TPdfBuilder builder;
    // The separate calls of Resources matter: with one shared dictionary and two contents, neither
    // page would be drawn by a form.
    AddPage(builder, "q 2 0 0 2 -100 -100 cm " + LongContent(3), Resources(builder));
    // The matrix takes the strokes from 100..499 to 250..449.5 across and 350..549.5 up, inside a
    // box that does not begin at 0. That box is 400 by 600 points and /Rotate 90 shows it as 600
    // by 400, so a lost offset or turn would change the rendered boxes.
    AddPage(builder, LongContent(4, 3000, "0.5 0 0 0.5 200 300 cm "), Resources(builder),
            "/MediaBox [ 50 50 450 650 ] /Rotate 90");
    builder.Save(dir / "big.pdf");
    ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 2, "Index", 6, 3), 2);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(FormOf(index.Pages[static_cast<size_t>(page - 1)]).isStream());
        TPixelBox theirs = RenderedBox(dir / "big.pdf", page, 0x0000FF);
        TPixelBox ours = RenderedBox(dir / "big-idx.pdf", page, 0x0000FF);
        ASSERT_TRUE(theirs.Found);
        EXPECT_EQ(ours.Left, theirs.Left);
        EXPECT_EQ(ours.Top, theirs.Top);
        EXPECT_EQ(ours.Right, theirs.Right);
        EXPECT_EQ(ours.Bottom, theirs.Bottom);
        EXPECT_EQ(ours.Width, theirs.Width);
        EXPECT_EQ(ours.Height, theirs.Height);
        EXPECT_TRUE(RenderedBox(dir / "big-idx.pdf", page, 0xFF0000).Found);
        // Red must be missing from the big file, or the check on the index could pass with no
        // stamp drawn.
        EXPECT_FALSE(RenderedBox(dir / "big.pdf", page, 0xFF0000).Found);
    }
}
#endif

} // namespace
} // namespace quorvix::test
