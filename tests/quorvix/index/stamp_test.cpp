// The link text on every index page: its text, font, colour and place, and the link over it.
#include "quorvix/index/stamp.h"
#include "tests/quorvix/test_support.h"

#include <gtest/gtest.h>

namespace quorvix::test {
namespace {

// Some literals are split because a hex escape takes all the hex digits that follow it, so an "e"
// straight after \x9F would become part of the escape. A character without a WinAnsi code gives
// one question mark, however many bytes it has. U+0080 is such a character, although the byte 80
// is the euro sign in WinAnsi.
TEST(Stamp, TextIsConvertedFromUtf8ToWinAnsi) {
    struct TCase {
        const char* Utf8;
        const char* WinAnsi;
    } cases[] = {
        {"Index", "Index"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr\xF6\xDF"
         "e"},                                                                          // Größe
        {"\xE2\x82\xAC \xE2\x80\x93 \xE2\x80\x9Cx\xE2\x80\x9D", "\x80 \x96 \x93x\x94"}, // € – “x”
        {"\xC5\xA0\xC5\x93\xC5\xB8", "\x8A\x9C\x9F"},                                   // Šœ Ÿ
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},                                             // 日本
        {"\xF0\x9F\x98\x80!", "?!"},                                                    // emoji
        {"a\tb\x7F", "a?b?"},                                                           // controls
        {"\xC2\x80\xC2\x81", "??"}, // C1 controls
        {"\xFF"
         "a\xC3",
         "?a?"},                        // not UTF-8
        {"\xC0\xAF\xED\xA0\x80", "??"}, // overlong, surrogate: one ? each
        {"(x) \\ y", "(x) \\ y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Utf8);
        EXPECT_EQ(ToWinAnsi(c.Utf8), c.WinAnsi);
    }
}

TEST(Stamp, HelveticaWidthsAreTheStandardOnes) {
    // The widths are those of I, n, d, e and x in thousandths of the font size: 2446 in all, or
    // 29.352 points at size 12.
    EXPECT_DOUBLE_EQ(HelveticaWidth("Index", 12), (278 + 556 + 556 + 556 + 500) * 12 / 1000.0);
    // The function takes WinAnsi bytes, so \x80 is the euro sign, 556 wide. Where char is signed
    // this byte is negative, so it must not index a table as it is. At size 1000 the result is the
    // plain sum, 1500.
    EXPECT_DOUBLE_EQ(HelveticaWidth("W\x80", 1000), 944 + 556);
}

// Without a stamp to read, Font stays null and the vectors stay empty, so the tests check
// isDictionary() or size() before they read further.
struct TStampRead {
    std::string FontName;
    QPDFObjectHandle Font = QPDFObjectHandle::newNull();
    double Size = 0;
    std::vector<double> Colour;
    std::string Text;
    std::vector<double> Matrix;
};

TStampRead ReadStamp(QPDFObjectHandle page) {
    TStampRead stamp;
    // The stamp follows the page's own content, so the last use of an operator is the stamp's.
    auto tf = LastOperands(page, "Tf");
    if (tf.size() == 2) {
        stamp.FontName = tf[0].getName();
        stamp.Size = tf[1].getNumericValue();
        stamp.Font = page.getKey("/Resources").getKey("/Font").getKey(stamp.FontName);
    }
    for (auto& v : LastOperands(page, "rg")) {
        stamp.Colour.push_back(v.getNumericValue());
    }
    auto tj = LastOperands(page, "Tj");
    if (tj.size() == 1) {
        stamp.Text = tj[0].getStringValue();
    }
    for (auto& v : LastOperands(page, "Tm")) {
        stamp.Matrix.push_back(v.getNumericValue());
    }
    return stamp;
}

TEST(Stamp, EveryPageShowsTheTextInHelveticaInTheChosenColour) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    struct TCase {
        int32_t Colour;
        std::vector<double> Rgb;
    } cases[] = {
        {1, {0, 0, 0}},           {2, {1, 1, 1}}, {3, {1, 0, 0}},
        {4, {0, 128 / 255.0, 0}}, {5, {0, 0, 1}}, {6, {128 / 255.0, 128 / 255.0, 128 / 255.0}},
        {7, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Colour);
        ASSERT_EQ(RunIndex(big, 1, 3,
                           CallerText("Gr\xC3\xB6\xC3\x9F"
                                      "e (1)")
                               .c_str(),
                           1, c.Colour),
                  3);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        for (auto& page : index.Pages) {
            TStampRead stamp = ReadStamp(page);
            ASSERT_TRUE(stamp.Font.isDictionary());
            EXPECT_EQ(stamp.Font.getKey("/BaseFont").getName(), "/Helvetica");
            EXPECT_EQ(stamp.Font.getKey("/Encoding").getName(), "/WinAnsiEncoding");
            EXPECT_EQ(stamp.Size, 12);
            EXPECT_EQ(stamp.Text, "Gr\xF6\xDF"
                                  "e (1)");
            ASSERT_EQ(stamp.Colour.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                // 128 / 255 is about 0.50196, and a content stream may hold it as a rounded
                // decimal: the tolerance accepts 0.502 but not 0.5.
                EXPECT_NEAR(stamp.Colour[i], c.Rgb[i], 0.001);
            }
        }
    }
}

TEST(Stamp, TheStampDoesNotDisturbThePageContent) {
    TTempDir dir;
    TPdfBuilder builder;
    // Content that leaves two graphics states saved and the current matrix scaled.
    builder.AddPage("q q 0.5 0 0 0.5 0 0 cm 0 0 1 rg 0 0 100 100 re f");
    builder.Save(dir / "big.pdf");
    ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1, "Index", 1, 3), 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    std::vector<TOperation> operations = ParseContent(index.Pages[0]);
    int depth = 0;
    int depthAtText = -1;
    for (auto& op : operations) {
        // One sequence that passes is q, the page's q q, then Q Q Q, and q BT ... Q for the stamp:
        // depth 1 at BT and 0 at the end. If the page's two saves were left open, the text would
        // sit at depth 3.
        depth += op.Operator == "q" ? 1 : op.Operator == "Q" ? -1 : 0;
        if (op.Operator == "BT") {
            depthAtText = depth;
        }
    }
    EXPECT_EQ(depthAtText, 1); // inside its own q, with the page's states all restored
    EXPECT_EQ(depth, 0);
#ifndef _WIN32
    TPixelBox box = RenderedBox(dir / "big-idx.pdf", 1, 0xFF0000);
    ASSERT_TRUE(box.Found);
    // With the page's scale of 0.5 still in force, a stamp meant for the top would land near the
    // middle of the page's height, far more than 12 pixels down.
    EXPECT_LT(box.Top, 12); // not scaled down to the lower left by the page's matrix
#endif
}

// The displayed page: the stamp sits at its place as the reader sees the page. Rendered with
// pdftoppm, so not on Windows, where tests/windows compares the index with the Linux build's.
#ifndef _WIN32
struct TPlaceCase {
    const char* Name;
    std::string PageEntries;   // on the page itself
    std::string ParentEntries; // on its parent node, inherited
};

void PrintTo(const TPlaceCase& c, std::ostream* out) {
    *out << c.Name;
}

class StampPlace : public testing::TestWithParam<std::tuple<TPlaceCase, int>> {};

TEST_P(StampPlace, IsAtTheChosenCornerOfTheDisplayedPage) {
    const auto& [layout, rotation] = GetParam();
    TTempDir dir;
    TPdfBuilder builder;
    std::string rotate = " /Rotate " + std::to_string(rotation);
    // /Rotate goes where the boxes are: for Inherited at 90 degrees the node gets the boxes and "
    // /Rotate 90" and the page's own entries are empty, so both must be found through the parent.
    QPDFObjectHandle parent =
        builder.AddNode(layout.ParentEntries.empty() ? "" : layout.ParentEntries + rotate);
    std::string pageEntries = layout.PageEntries + (layout.ParentEntries.empty() ? rotate : "");
    builder.AddPage("", pageEntries, parent, !layout.ParentEntries.empty());
    builder.Save(dir / "big.pdf");

    const double pixelsPerPoint = 0.5; // 36 dpi
    const int margin = static_cast<int>(StampMargin * pixelsPerPoint);
    for (int32_t position = 1; position <= 6; ++position) {
        SCOPED_TRACE(position);
        ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1, "Index", position, 3), 1);
        TPixelBox box = RenderedBox(dir / "big-idx.pdf", 1, 0xFF0000);
        ASSERT_TRUE(box.Found);
        // Upright on screen: wider than high.
        EXPECT_GT(box.Right - box.Left, 2 * (box.Bottom - box.Top));
        // Positions run in two rows of three, left to right, the top row first: position 5 gives
        // (5 - 1) % 3 = 1, the middle column, and is above 3, so it lies in the bottom row.
        int column = (position - 1) % 3;
        int fromLeft = box.Left;
        // Right is the last coloured pixel, not one past it, hence the 1: with Width 306 and Right
        // 295, 10 pixels are free.
        int fromRight = box.Width - 1 - box.Right;
        if (column == 0) {
            EXPECT_NEAR(fromLeft, margin, 2);
        } else if (column == 2) {
            EXPECT_NEAR(fromRight, margin, 2);
        } else {
            EXPECT_NEAR(fromLeft, fromRight, 2);
        }
        if (position <= 3) {
            EXPECT_NEAR(box.Top, margin, 2);
        } else {
            // No letter of "Index" goes below the baseline, so the ink ends about one pixel, or 2
            // points, above the room kept for descenders.
            EXPECT_NEAR(box.Height - 1 - box.Bottom, margin + 1, 2); // the descender's room
        }
    }
}

// The visible area is the crop box cut to the media box, with corners in either order.
// CropBoxBeyondMediaBox leaves [ 50 100 350 400 ], and UpsideDownBoxes shows 150 to 350 across and
// 100 to 400 up.
const TPlaceCase PlaceCases[] = {
    {"Letter", "", ""},
    {"OffsetMediaBox", "/MediaBox [ 100 50 400 450 ]", ""},
    {"CropBox", "/MediaBox [ 0 0 612 792 ] /CropBox [ 100 200 400 500 ]", ""},
    {"CropBoxBeyondMediaBox", "/MediaBox [ 50 50 350 450 ] /CropBox [ 0 100 600 400 ]", ""},
    {"UpsideDownBoxes", "/MediaBox [ 400 450 100 50 ] /CropBox [ 350 400 150 100 ]", ""},
    {"Inherited", "", "/MediaBox [ 20 30 320 530 ] /CropBox [ 40 60 300 400 ]"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, StampPlace,
                         testing::Combine(testing::ValuesIn(PlaceCases),
                                          testing::Values(0, 90, 180, 270, -90, 450)),
                         [](const testing::TestParamInfo<StampPlace::ParamType>& param) {
                             // A test name cannot hold a minus sign, so Letter at -90 becomes
                             // LetterRotateMinus90. That rotation displays as 270 does, and 450 as
                             // 90.
                             int rotation = std::get<1>(param.param);
                             return std::string(std::get<0>(param.param).Name) + "Rotate" +
                                    (rotation < 0 ? "Minus" + std::to_string(-rotation)
                                                  : std::to_string(rotation));
                         });
#endif

QPDFObjectHandle OnlyLink(QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    // Null also stands for more than one annotation, so a duplicate link fails the caller's
    // isDictionary() check.
    if (!annots.isArray() || annots.getArrayNItems() != 1) {
        return QPDFObjectHandle::newNull();
    }
    return annots.getArrayItem(0);
}

TEST(Stamp, TheLinkOpensTheBigFileAtThePageAfterTheRun) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "My Big (1).pdf", 10);
    // The target is First - 1 + Count, held at the last page's index: a run of 4 from page 1 gives
    // 4, while 3 from page 8 gives 10 and is held at 9.
    struct TCase {
        int32_t First, Count;
        int TargetIndex; // counted from 0, as a remote destination is
    } cases[] = {{1, 4, 4}, {3, 1, 3}, {8, 3, 9}, {9, 50, 9}, {10, 1, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.First << " + " << c.Count);
        // The return value can be below Count: a run of 50 from page 9 finds only two pages, so
        // the test asks just for more than none.
        ASSERT_GT(RunIndex(big, c.First, c.Count), 0);
        TReadPdf index = ReadPdf(dir / "My Big (1)-idx.pdf");
        for (auto& page : index.Pages) {
            QPDFObjectHandle link = OnlyLink(page);
            ASSERT_TRUE(link.isDictionary());
            EXPECT_EQ(link.getKey("/Subtype").getName(), "/Link");
            QPDFObjectHandle action = link.getKey("/A");
            EXPECT_EQ(action.getKey("/S").getName(), "/GoToR");
            QPDFObjectHandle file = action.getKey("/F");
            std::string name =
                file.isDictionary() ? file.getKey("/F").getStringValue() : file.getStringValue();
            EXPECT_EQ(name, "My Big (1).pdf"); // relative: the pair can move together
            QPDFObjectHandle dest = action.getKey("/D");
            ASSERT_TRUE(dest.isArray());
            EXPECT_EQ(dest.getArrayItem(0).getIntValue(), c.TargetIndex);

            // The link lies over the text.
            TStampRead stamp = ReadStamp(page);
            ASSERT_EQ(stamp.Matrix.size(), 6u);
            QPDFObjectHandle::Rectangle rect = link.getKey("/Rect").getArrayAsRectangle();
            EXPECT_GE(stamp.Matrix[4], rect.llx);
            EXPECT_LE(stamp.Matrix[4], rect.urx);
            EXPECT_GE(stamp.Matrix[5], rect.lly);
            EXPECT_LE(stamp.Matrix[5], rect.ury);
            // For "Index" the rectangle must be 29.352 + 2 = 31.352 points wide.
            EXPECT_NEAR(rect.urx - rect.llx, HelveticaWidth("Index", 12) + 2, 0.01);
        }
    }
}

TEST(Stamp, NoTextMeansNoStampAndNoLink) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.AddPage("0 0 1 rg 10 10 50 50 re f");
    builder.AddPage();
    builder.Save(dir / "big.pdf");
    // The cast gives both elements the type const char*; a bare nullptr beside "" would leave the
    // list's type impossible to deduce.
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(text == nullptr ? "null" : "empty");
        ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 2, text), 2);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        for (auto& page : index.Pages) {
            EXPECT_FALSE(page.hasKey("/Annots"));
            EXPECT_TRUE(LastOperands(page, "Tf").empty());
            // A single stream, not the array that a stamped page with short content has, shows
            // that nothing was put round the content.
            EXPECT_TRUE(page.getKey("/Contents").isStream());
        }
        EXPECT_EQ(ParseContent(index.Pages[0]).size(), 3u); // rg re f, as in the big file
    }
}

} // namespace
} // namespace quorvix::test
