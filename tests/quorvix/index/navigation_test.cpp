// Navigating the index file: destinations, bookmarks, form fields, page labels, document info.
#include "tests/quorvix/test_support.h"

#include <gtest/gtest.h>
#include <map>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

namespace quorvix::test {
namespace {

// Big file: 8 pages in a tree of two nodes (1-5, 6-8); the index holds pages 3 to 5. Written
// with plain objects, and with most of them in object streams (read on their own there).
class Navigation : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        Builder.UseObjectStreams(GetParam());
        QPDFObjectHandle a = Builder.AddNode();
        QPDFObjectHandle b = Builder.AddNode();
        for (int i = 0; i < 8; ++i) {
            Pages.push_back(Builder.AddPage("", "", i < 5 ? a : b));
        }
    }

    QPDFObjectHandle Dest(int page, const std::string& view = "/XYZ 10 20 0") {
        QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null " + view + " ]");
        dest.setArrayItem(0, Pages[static_cast<size_t>(page - 1)]);
        return dest;
    }

    // Puts links on page 3, each marked with /TestMark.
    void AddLinks(const std::vector<std::pair<std::string, QPDFObjectHandle>>& links) {
        QPDFObjectHandle annots = QPDFObjectHandle::newArray();
        for (auto [mark, how] : links) {
            QPDFObjectHandle annot = Builder.Object(
                "<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] /TestMark /" + mark + " >>");
            for (auto& [key, value] : how.ditems()) {
                annot.replaceKey(key, value);
            }
            annots.appendItem(annot);
        }
        Pages[2].replaceKey("/Annots", annots);
    }

    TReadPdf Index(const char* text = "Index") {
        Builder.Save(Dir / "big.pdf");
        EXPECT_EQ(RunIndex(Dir / "big.pdf", 3, 3, text), 3);
        return ReadPdf(Dir / "big-idx.pdf");
    }

    // The index page (from 1) an index-local destination leads to, 0 for none.
    static int IndexPageOf(const TReadPdf& index, QPDFObjectHandle dest) {
        if (!dest.isArray() || dest.getArrayNItems() == 0) {
            return 0;
        }
        for (size_t i = 0; i < index.Pages.size(); ++i) {
            if (dest.getArrayItem(0).isIndirect() &&
                dest.getArrayItem(0).getObjGen() == index.Pages[i].getObjGen()) {
                return static_cast<int>(i) + 1;
            }
        }
        return 0;
    }

    TTempDir Dir;
    TPdfBuilder Builder;
    std::vector<QPDFObjectHandle> Pages;
};

std::map<std::string, QPDFObjectHandle> MarkedLinks(QPDFObjectHandle page) {
    std::map<std::string, QPDFObjectHandle> links;
    for (auto& annot : page.getKey("/Annots").aitems()) {
        if (annot.getKey("/TestMark").isName()) {
            links[annot.getKey("/TestMark").getName()] = annot;
        }
    }
    return links;
}

TEST_P(Navigation, EveryKindOfDestinationLeadsToItsPageOrIntoTheBigFile) {
    // Names: a two-level name tree, and the old /Dests dictionary.
    QPDFObjectHandle leafA = Builder.Object("<< /Limits [ (a) (m) ] /Names [ ] >>");
    QPDFObjectHandle leafB = Builder.Object("<< /Limits [ (n) (z) ] /Names [ ] >>");
    leafA.getKey("/Names").appendItem(QPDFObjectHandle::newString("in-run"));
    leafA.getKey("/Names").appendItem(Dest(4, "/Fit"));
    leafA.getKey("/Names").appendItem(QPDFObjectHandle::newString("later"));
    leafA.getKey("/Names").appendItem(Builder.Object("<< /D null >>"));
    leafA.getKey("/Names").getArrayItem(3).replaceKey("/D", Dest(7, "/FitH 500"));
    leafB.getKey("/Names").appendItem(QPDFObjectHandle::newString("start"));
    leafB.getKey("/Names").appendItem(Dest(1));
    QPDFObjectHandle tree = Builder.Object("<< /Kids [ ] >>");
    tree.getKey("/Kids").appendItem(leafA);
    tree.getKey("/Kids").appendItem(leafB);
    Builder.Pdf().getRoot().replaceKey("/Names", QPDFObjectHandle::parse("<< /Dests null >>"));
    Builder.Pdf().getRoot().getKey("/Names").replaceKey("/Dests", tree);
    QPDFObjectHandle oldDests = QPDFObjectHandle::newDictionary();
    oldDests.replaceKey("/Old", Dest(5, "/FitB"));
    Builder.Pdf().getRoot().replaceKey("/Dests", Builder.Pdf().makeIndirectObject(oldDests));

    auto dest = [](QPDFObjectHandle value) {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        d.replaceKey("/Dest", value);
        return d;
    };
    auto goTo = [](QPDFObjectHandle value) {
        QPDFObjectHandle d = QPDFObjectHandle::parse("<< /A << /S /GoTo >> >>");
        d.getKey("/A").replaceKey("/D", value);
        return d;
    };
    auto str = [](const char* s) { return QPDFObjectHandle::newString(s); };
    AddLinks({
        {"NamedIn", dest(str("in-run"))},
        {"NamedOut", dest(str("later"))},
        {"NamedFirst", goTo(str("start"))},
        {"OldName", dest(QPDFObjectHandle::newName("/Old"))},
        {"GoToNamedIn", goTo(str("in-run"))},
        {"Unknown", dest(str("nowhere"))},
        {"UnknownGoTo", goTo(QPDFObjectHandle::newName("/Nowhere"))},
        {"ExplicitOut", dest(Dest(8, "/Fit"))},
        {"Uri", QPDFObjectHandle::parse("<< /A << /S /URI /URI (https://example.org/) >> >>")},
    });
    TReadPdf index = Index();
    auto links = MarkedLinks(index.Pages[0]);
    std::set<std::string> names;
    for (auto& [name, link] : links) {
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"/NamedIn", "/NamedOut", "/NamedFirst", "/OldName",
                                            "/GoToNamedIn", "/ExplicitOut", "/Uri"}));
    struct TExpect {
        const char* Mark;
        int IndexPage;      // 0: remote
        const char* Remote; // the remote destination
    } expected[] = {
        {"/NamedIn", 2, ""},
        {"/OldName", 3, ""},
        {"/GoToNamedIn", 2, ""},
        {"/NamedOut", 0, "[ 6 /FitH 500 ]"},
        {"/NamedFirst", 0, "[ 0 /XYZ 10 20 0 ]"},
        {"/ExplicitOut", 0, "[ 7 /Fit ]"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Mark);
        QPDFObjectHandle link = links[e.Mark];
        QPDFObjectHandle action = link.getKey("/A");
        if (e.IndexPage > 0) {
            QPDFObjectHandle d = link.hasKey("/Dest") ? link.getKey("/Dest") : action.getKey("/D");
            EXPECT_EQ(IndexPageOf(index, d), e.IndexPage);
        } else {
            EXPECT_EQ(action.getKey("/S").getName(), "/GoToR");
            EXPECT_EQ(action.getKey("/D").unparse(), e.Remote);
            EXPECT_EQ(action.getKey("/F").getKey("/F").getStringValue(), "big.pdf");
        }
    }
}

TEST_P(Navigation, BookmarksIntoTheRunAreKeptWithTheirParents) {
    auto item = [&](const char* title, int page, int count, const char* extra = "") {
        QPDFObjectHandle i =
            Builder.Object(std::string("<< /Title (") + title + ") " + extra + " >>");
        if (page > 0) {
            i.replaceKey("/Dest", Dest(page));
        }
        if (count != 0) {
            i.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
        }
        return i;
    };
    QPDFObjectHandle root = Builder.Object("<< /Type /Outlines >>");
    QPDFObjectHandle c1 = item("Chapter 1", 1, 2, "/C [ 1 0 0 ] /F 2");
    QPDFObjectHandle c11 = item("Section 1.1", 3, 0);
    QPDFObjectHandle c12 = item("Section 1.2", 6, 0);
    QPDFObjectHandle c2 = item("Chapter 2", 4, -1);
    QPDFObjectHandle c21 = item("Section 2.1", 5, 0);
    QPDFObjectHandle c3 = item("Chapter 3", 8, 0);
    ChainOutline(root, {c1, c2, c3});
    ChainOutline(c1, {c11, c12});
    ChainOutline(c2, {c21});
    c3.replaceKey("/Next", c1); // a loop back to the start: read once
    Builder.Pdf().getRoot().replaceKey("/Outlines", root);

    TReadPdf index = Index();
    QPDFOutlineDocumentHelper outlines(*index.Pdf);
    std::vector<QPDFOutlineObjectHelper> top = outlines.getTopLevelOutlines();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].getTitle(), "Chapter 1");
    EXPECT_EQ(top[1].getTitle(), "Chapter 2");
    // Chapter 1 lies outside the run: it leads into the big file and keeps its look.
    QPDFObjectHandle c1Copy = top[0].getObjectHandle();
    EXPECT_EQ(c1Copy.getKey("/A").getKey("/S").getName(), "/GoToR");
    EXPECT_EQ(c1Copy.getKey("/A").getKey("/D").unparse(), "[ 0 /XYZ 10 20 0 ]");
    EXPECT_EQ(c1Copy.getKey("/C").unparse(), "[ 1 0 0 ]");
    EXPECT_EQ(c1Copy.getKey("/F").getIntValue(), 2);
    EXPECT_EQ(top[0].getCount(), 1); // open, one kept child
    ASSERT_EQ(top[0].getKids().size(), 1u);
    EXPECT_EQ(top[0].getKids()[0].getTitle(), "Section 1.1");
    EXPECT_EQ(IndexPageOf(index, top[0].getKids()[0].getDest()), 1);
    EXPECT_EQ(IndexPageOf(index, top[1].getDest()), 2);
    EXPECT_EQ(top[1].getCount(), -1); // closed
    ASSERT_EQ(top[1].getKids().size(), 1u);
    EXPECT_EQ(IndexPageOf(index, top[1].getKids()[0].getDest()), 3);
    EXPECT_EQ(index.Pdf->getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 3);
}

TEST_P(Navigation, FormFieldsOfTheCopiedPagesKeepWorking) {
    auto widget = [&](int page, const std::string& entries) {
        return Builder.AddWidget(Pages[static_cast<size_t>(page - 1)], entries);
    };
    QPDFObjectHandle name = widget(3, "/FT /Tx /T (name) /V (Ada)"); // field and widget in one
    QPDFObjectHandle box = Builder.Object("<< /FT /Btn /T (agree) /V /Yes /Kids [ ] >>");
    QPDFObjectHandle boxWidget = widget(4, "/AS /Yes");
    boxWidget.replaceKey("/Parent", box);
    box.getKey("/Kids").appendItem(boxWidget);
    QPDFObjectHandle other = widget(7, "/FT /Tx /T (elsewhere) /V (no)");
    QPDFObjectHandle both = Builder.Object("<< /FT /Tx /T (both) /V (twice) /Kids [ ] >>");
    for (int page : {5, 8}) {
        QPDFObjectHandle w = widget(page, "");
        w.replaceKey("/Parent", both);
        both.getKey("/Kids").appendItem(w);
    }
    QPDFObjectHandle form = Builder.Object(
        "<< /DA (/Helv 0 Tf 0 g) /NeedAppearances false /DR << /Font << /Helv << /Type /Font "
        "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Fields [ ] >>");
    for (auto field : {name, box, other, both}) {
        form.getKey("/Fields").appendItem(field);
    }
    Builder.Pdf().getRoot().replaceKey("/AcroForm", form);

    TReadPdf index = Index(nullptr);
    QPDFObjectHandle copied = index.Pdf->getRoot().getKey("/AcroForm");
    ASSERT_TRUE(copied.isDictionary());
    EXPECT_EQ(copied.getKey("/DA").getStringValue(), "/Helv 0 Tf 0 g");
    EXPECT_TRUE(copied.getKey("/DR").getKey("/Font").hasKey("/Helv"));
    std::map<std::string, QPDFObjectHandle> fields;
    for (auto& field : copied.getKey("/Fields").aitems()) {
        fields[field.getKey("/T").getStringValue()] = field;
    }
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields.count("elsewhere"), 0u);
    EXPECT_EQ(fields["name"].getKey("/V").getStringValue(), "Ada");
    EXPECT_EQ(fields["name"].getKey("/P").getObjGen(), index.Pages[0].getObjGen());
    EXPECT_TRUE(fields["name"].getKey("/AP").getKey("/N").isStream());
    EXPECT_EQ(fields["agree"].getKey("/V").getName(), "/Yes");
    ASSERT_EQ(fields["agree"].getKey("/Kids").getArrayNItems(), 1);
    EXPECT_EQ(fields["agree"].getKey("/Kids").getArrayItem(0).getKey("/AS").getName(), "/Yes");
    // A field with widgets on a copied page and on a page left out keeps only the copied one.
    ASSERT_EQ(fields["both"].getKey("/Kids").getArrayNItems(), 1);
    EXPECT_EQ(fields["both"].getKey("/Kids").getArrayItem(0).getKey("/P").getObjGen(),
              index.Pages[2].getObjGen());
    for (auto& object : AllObjects(*index.Pdf)) {
        EXPECT_FALSE(object.isDictionary() && object.getKey("/T").isString() &&
                     object.getKey("/T").getStringValue() == "elsewhere");
    }
}

TEST_P(Navigation, PageLabelsOfTheRunAreKept) {
    Builder.Pdf().getRoot().replaceKey(
        "/PageLabels",
        QPDFObjectHandle::parse("<< /Kids [ << /Limits [ 0 0 ] /Nums [ 0 << /S /r >> ] >> "
                                "<< /Limits [ 3 7 ] /Nums [ 3 << /S /D /P (A-) /St 10 >> 7 "
                                "<< /S /a >> ] >> ] >>"));
    TReadPdf index = Index();
    QPDFPageLabelDocumentHelper labels(*index.Pdf);
    ASSERT_TRUE(labels.hasPageLabels());
    std::vector<std::string> shown;
    for (long long i = 0; i < 3; ++i) {
        QPDFObjectHandle label = labels.getLabelForPage(i);
        std::string style = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
        std::string prefix =
            label.getKey("/P").isString() ? label.getKey("/P").getStringValue() : "";
        shown.push_back(style + " " + prefix + std::to_string(label.getKey("/St").getIntValue()));
    }
    // Big-file pages 3, 4 and 5 are iii, A-10 and A-11.
    EXPECT_EQ(shown, (std::vector<std::string>{"/r 3", "/D A-10", "/D A-11"}));
}

TEST_P(Navigation, TitleAuthorSubjectAndKeywordsAreKeptAndTheProducerIsOurs) {
    QPDFObjectHandle info = Builder.Object(
        "<< /Title (The Manual) /Author (Ada) /Subject (Engines) /Keywords (a, b) /Creator "
        "(Typesetter) /Producer (Other) >>");
    Builder.Pdf().getTrailer().replaceKey("/Info", info);
    TReadPdf index = Index();
    QPDFObjectHandle copied = index.Pdf->getTrailer().getKey("/Info");
    EXPECT_EQ(copied.getKey("/Title").getStringValue(), "The Manual");
    EXPECT_EQ(copied.getKey("/Author").getStringValue(), "Ada");
    EXPECT_EQ(copied.getKey("/Subject").getStringValue(), "Engines");
    EXPECT_EQ(copied.getKey("/Keywords").getStringValue(), "a, b");
    EXPECT_EQ(copied.getKey("/Producer").getStringValue(), "Tarn_Quorvix libQuorvix");
}

TEST_P(Navigation, RemotePageNumbersFollowTheTreeAsItIs) {
    // Links from page 3 to every other page: remote numbers count through both nodes.
    std::vector<std::pair<std::string, QPDFObjectHandle>> links;
    for (int page : {1, 2, 6, 7, 8}) {
        QPDFObjectHandle how = QPDFObjectHandle::newDictionary();
        how.replaceKey("/Dest", Dest(page, "/Fit"));
        std::string mark = "P";
        mark += std::to_string(page);
        links.emplace_back(mark, how);
    }
    AddLinks(links);
    TReadPdf index = Index();
    auto kept = MarkedLinks(index.Pages[0]);
    for (int page : {1, 2, 6, 7, 8}) {
        SCOPED_TRACE(page);
        QPDFObjectHandle link = kept["/P" + std::to_string(page)];
        EXPECT_EQ(link.getKey("/A").getKey("/D").unparse(),
                  "[ " + std::to_string(page - 1) + " /Fit ]");
    }
}

} // namespace
} // namespace quorvix::test

namespace quorvix::test {
namespace {

std::string LayoutName(const testing::TestParamInfo<bool>& param) {
    return param.param ? "ObjectStreams" : "PlainObjects";
}

INSTANTIATE_TEST_SUITE_P(Layouts, Navigation, testing::Bool(), LayoutName);

class NavigationLongOutline : public testing::TestWithParam<bool> {};

// 40 pages as kids of the root, or three levels deep (nodes of two nodes of three pages each),
// where bookmarks are placed against the run by where their pages hang in the tree.
void LongOutlineCase(bool objectStreams, bool deep) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.UseObjectStreams(objectStreams);
    std::vector<QPDFObjectHandle> pages;
    if (deep) {
        QPDFObjectHandle upper;
        QPDFObjectHandle lower;
        for (int i = 0; i < 40; ++i) {
            if (i % 6 == 0) {
                upper = builder.AddNode();
            }
            if (i % 3 == 0) {
                lower = builder.AddNode("", upper);
            }
            pages.push_back(builder.AddPage("", "", lower));
        }
    } else {
        builder.AddPages(40);
        pages = builder.Root().getKey("/Kids").getArrayAsVector();
    }
    QPDFObjectHandle root = builder.Object("<< /Type /Outlines >>");
    std::vector<QPDFObjectHandle> items;
    for (int i = 1; i <= 40; ++i) {
        QPDFObjectHandle item = builder.Object("<< /Title (Item " + std::to_string(i) + ") >>");
        QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null /Fit ]");
        dest.setArrayItem(0, pages[static_cast<size_t>(i - 1)]);
        item.replaceKey("/Dest", dest);
        item.replaceKey("/Parent", root);
        if (!items.empty()) {
            items.back().replaceKey("/Next", item);
            item.replaceKey("/Prev", items.back());
        }
        items.push_back(item);
    }
    root.replaceKey("/First", items.front());
    root.replaceKey("/Last", items.back());
    // Item 19 begins before the run; its child lies inside it.
    QPDFObjectHandle child = builder.Object("<< /Title (Item 19.1) >>");
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null /Fit ]");
    dest.setArrayItem(0, pages[20]);
    child.replaceKey("/Dest", dest);
    child.replaceKey("/Parent", items[18]);
    items[18].replaceKey("/First", child);
    items[18].replaceKey("/Last", child);
    items[18].replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    builder.Pdf().getRoot().replaceKey("/Outlines", root);
    builder.Save(dir / "big.pdf");

    ASSERT_EQ(RunIndex(dir / "big.pdf", 20, 3), 3);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    std::vector<std::string> titles;
    for (auto& item : QPDFOutlineDocumentHelper(*index.Pdf).getTopLevelOutlines()) {
        titles.push_back(item.getTitle());
        for (auto& kid : item.getKids()) {
            titles.push_back("  " + kid.getTitle());
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Item 19", "  Item 19.1", "Item 20", "Item 21",
                                                "Item 22"}));
    // The parent outside the run leads to its page of the big file.
    QPDFObjectHandle remote =
        QPDFOutlineDocumentHelper(*index.Pdf).getTopLevelOutlines().at(0).getObjectHandle();
    EXPECT_EQ(remote.getKey("/A").getKey("/D").getArrayItem(0).getIntValue(), 18);
}

TEST_P(NavigationLongOutline, LongListsAreSearchedForTheRun) {
    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "three levels deep" : "flat");
        LongOutlineCase(GetParam(), deep);
    }
}

TEST_P(NavigationLongOutline, ARunAnywhereAlongALongListFindsItsBookmarks) {
    // One bookmark for each of 100 pages (item 64 leads to a name that names nothing), reading
    // the list stops once an item leads past the run.
    struct TCase {
        int First, Count;
        std::vector<std::string> Titles;
    } cases[] = {
        {1, 2, {"Item 1", "Item 2"}},
        {31, 3, {"Item 31", "Item 32", "Item 33"}},
        {62, 4, {"Item 62", "Item 63", "Item 65"}},
        {66, 2, {"Item 66", "Item 67"}},
        {96, 5, {"Item 96", "Item 97", "Item 98", "Item 99", "Item 100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pages " + std::to_string(c.First) + " on");
        TTempDir dir;
        TPdfBuilder builder;
        builder.UseObjectStreams(GetParam());
        builder.AddPages(100);
        std::vector<QPDFObjectHandle> pages = builder.Root().getKey("/Kids").getArrayAsVector();
        QPDFObjectHandle root = builder.Object("<< /Type /Outlines >>");
        QPDFObjectHandle previous;
        for (int i = 1; i <= 100; ++i) {
            QPDFObjectHandle item = builder.Object("<< /Title (Item " + std::to_string(i) + ") >>");
            QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null /Fit ]");
            dest.setArrayItem(0, pages[static_cast<size_t>(i - 1)]);
            item.replaceKey("/Dest", i == 64 ? QPDFObjectHandle::newString("nothing") : dest);
            item.replaceKey("/Parent", root);
            if (i == 1) {
                root.replaceKey("/First", item);
            } else {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            }
            previous = item;
        }
        root.replaceKey("/Last", previous);
        builder.Pdf().getRoot().replaceKey("/Outlines", root);
        builder.Save(dir / "big.pdf");

        ASSERT_EQ(RunIndex(dir / "big.pdf", c.First, c.Count), c.Count);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        std::vector<std::string> titles;
        for (auto& item : QPDFOutlineDocumentHelper(*index.Pdf).getTopLevelOutlines()) {
            titles.push_back(item.getTitle());
            // Each leads to its page of the index.
            auto at = static_cast<size_t>(std::stoi(item.getTitle().substr(5)) - c.First);
            ASSERT_LT(at, index.Pages.size());
            EXPECT_EQ(item.getDest().getArrayItem(0).getObjGen(), index.Pages[at].getObjGen());
        }
        EXPECT_EQ(titles, c.Titles);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, NavigationLongOutline, testing::Bool(), LayoutName);

} // namespace
} // namespace quorvix::test
