// Navigating the index file: where links lead, bookmarks, form fields, page labels, document info.
// Each scenario runs at two levels: through the whole library (Quorvix writes the index file) and
// on the navigation's own steps, each written by its step into an index that holds nothing else
// (a finding there names the step); each with plain objects and with most of them in object
// streams (read on their own there).
#include "quorvix/index/copier.h"
#include "quorvix/index/destinations.h"
#include "quorvix/index/form_fields.h"
#include "quorvix/index/links.h"
#include "quorvix/index/outline.h"
#include "quorvix/index/page_labels.h"
#include "quorvix/index/page_run.h"
#include "quorvix/pdf/writer.h"
#include "tests/quorvix/memory_document.h"
#include "tests/quorvix/pdf_fixture.h"
#include "tests/quorvix/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <ostream>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quorvix::test {
namespace {

// An index made by one of the two levels.
struct TMadeIndex {
    // For the whole library this is the file that it wrote itself. For the steps it is the bare
    // file that BuildNavigation puts together. Both are read back from big-idx.pdf, so the same
    // checks run on either.
    TReadPdf Index;
    // Where each link of the run's pages leads, by its /TestMark (without the slash): "page N"
    // (of the index), "big.pdf [ ... ]" (the remote destination into the big file), "dropped" (it
    // named nothing) or "as it was" (no destination, as a URI).
    std::map<std::string, std::string> Leads;
    // Stays -1 when the index came from BuildWhole, where nothing counts reads. A check on it must
    // first make sure that the steps ran, because -1 would pass an upper limit without proving
    // anything.
    int OutlineReads = -1; // the steps only: objects of the big file the outline's copy read
};

// The index page (from 1) an index-local destination leads to, 0 for none.
int IndexPageOf(const TReadPdf& index, QPDFObjectHandle dest) {
    // Pages are matched by object identity, so the first element must be an indirect reference to
    // a page object of the index. A missing destination, an empty array, a page given as a number
    // or a page outside the index falls through to 0. The result counts from 1, so 0 cannot be
    // taken for a page.
    for (size_t i = 0; dest.isArray() && dest.getArrayNItems() > 0 && i < index.Pages.size(); ++i) {
        if (dest.getArrayItem(0).isIndirect() &&
            dest.getArrayItem(0).getObjGen() == index.Pages[i].getObjGen()) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// The steps' index of pages `first` to `first + count - 1` of the big file `big`, made of what
// the navigation gives it: bare pages (their /TestPage kept) with their widgets, and the catalog's
// /Outlines, /PageMode, /AcroForm and /PageLabels. The links of the pages are resolved, not
// written.
TMadeIndex BuildNavigation(const TTempDir& dir, const std::string& big, int64_t first,
                           int64_t count) {
    // The big file is read from memory and, unlike at the other level, is not written to the
    // directory. Only the finished index goes to disk.
    TMemoryDocument document(big);
    TPageRun run = FindPageRun(document, first, count);
    TStringSink sink;
    TPdfWriter writer(sink, "1.7");
    TCopier copier(document, writer);
    TDestinationResolver resolver(document);
    // The total page count goes along with the name because a destination may give its page as a
    // bare number. With 8 pages, 7 is the last valid number, and a link to 8 has to count as
    // leading nowhere.
    TBigFile bigFile{"big.pdf", run.TotalPages};
    TMadeIndex result;

    // Objects of the index refer to one another in both directions: a page names its parent, and
    // the parent lists its pages. Reserving the references first lets either be written before the
    // other.
    TRef pagesRoot = writer.Reserve();
    std::vector<TRef> targets;
    // Runs parallel to run.Pages: widgets[i] belongs to page i of the run. The flat allWidgets
    // holds the same entries in page order, for the form step, which works across pages.
    std::vector<std::vector<TValue>> widgets(run.Pages.size());
    std::vector<TValue> allWidgets;
    std::map<std::string, TTarget> marked;
    for (const TSourcePage& page : run.Pages) {
        targets.push_back(writer.Reserve());
        // Pairs a page of the big file with its place in the index. This loop finishes before the
        // next one starts, because a link on the run's first page may lead to its last, and the
        // resolver asks the copier which pages are in the run. Done in a single loop, links to
        // later pages would be resolved before those pages were mapped.
        copier.MapPage(page.Page.Ref(), targets.back());
    }
    for (size_t i = 0; i < run.Pages.size(); ++i) {
        TValue annots = document.ResolveKey(run.Pages[i].Value, "Annots");
        // A page with no /Annots, or with something other than an array there, is treated as
        // having no annotations.
        for (const TValue& annot : annots.IsArray() ? annots.Items() : TArray{}) {
            // The resolved value serves only for looking at entries. What is stored and passed on
            // is `annot` as it stood in the array, so an annotation that is an object of its own
            // is still known by its reference.
            TValue value = document.Resolve(annot);
            if (value.Get("Subtype").IsName("Widget")) {
                widgets[i].push_back(annot);
                allWidgets.push_back(annot);
            }
            // Unmarked links are left alone. Two annotations with the same mark would overwrite
            // each other here, so a scenario has to give its links different marks.
            if (value.Get("TestMark").IsName()) {
                marked[value.Get("TestMark").Text()] =
                    ResolveTarget(annot, resolver, copier, bigFile, true);
            }
        }
    }
    TValue catalog = document.Catalog();
    // Takes the widgets of the whole run at once, since one field may have widgets on several
    // pages. It runs before the pages' /Annots are copied below, and its result is handed to
    // CopyForm once the pages are written. Keep these three stages in this order.
    std::vector<TValue> fields = PrepareForm(document, catalog, copier, allWidgets);

    TArray kids;
    for (size_t i = 0; i < run.Pages.size(); ++i) {
        TDictionary page;
        page.Set("Type", TValue::Name("Page"));
        page.Set("Parent", TValue::Reference(pagesRoot));
        page.Set("MediaBox", TValue::Array({TValue::Integer(0), TValue::Integer(0),
                                            TValue::Integer(612), TValue::Integer(792)}));
        page.Set("TestPage", copier.Copy(run.Pages[i].Value.Get("TestPage")));
        // Only widgets reach the page, as links are checked through `marked` instead. A page
        // without widgets gets no /Annots at all.
        if (!widgets[i].empty()) {
            page.Set("Annots", copier.Copy(TValue::Array(widgets[i])));
        }
        // Uses the reference that was given to MapPage, so whatever was copied with a pointer to
        // the source page finds this page under it.
        writer.Write(targets[i], TValue::Dictionary(std::move(page)));
        kids.push_back(TValue::Reference(targets[i]));
    }
    TDictionary pages;
    pages.Set("Type", TValue::Name("Pages"));
    // The count has to be taken before the next statement moves `kids` away. Swapped, the two
    // lines would leave /Count reading a moved-from array.
    pages.Set("Count", TValue::Integer(static_cast<int64_t>(kids.size())));
    pages.Set("Kids", TValue::Array(std::move(kids)));
    writer.Write(pagesRoot, TValue::Dictionary(std::move(pages)));

    TDictionary root;
    // A step returns null when it has nothing to contribute. The key is then left out of the
    // catalog, which is what the scenarios test with hasKey.
    auto set = [&root](const char* key, TValue value) {
        if (!value.IsNull()) {
            root.Set(key, std::move(value));
        }
    };
    root.Set("Type", TValue::Name("Catalog"));
    root.Set("Pages", TValue::Reference(pagesRoot));
    // The counter has been running since the document was opened, through page search, link
    // resolving and form preparation. Taking the difference around CopyOutline leaves only what
    // the outline cost.
    int reads = document.Reads;
    TValue outlines = CopyOutline(document, catalog, writer, copier, resolver, bigFile, run);
    result.OutlineReads = document.Reads - reads;
    // /PageMode depends on the outline: without one, a mode that opens the bookmarks panel would
    // show an empty panel, so it is not even asked for.
    if (!outlines.IsNull()) {
        set("Outlines", outlines);
        set("PageMode", OutlinePageMode(document, catalog));
    }
    set("AcroForm", CopyForm(document, catalog, writer, copier, fields));
    set("PageLabels", CopyPageLabels(document, catalog, copier, run));
    TRef rootRef = writer.Reserve();
    writer.Write(rootRef, TValue::Dictionary(std::move(root)));
    TDictionary trailer;
    trailer.Set("Root", TValue::Reference(rootRef));
    writer.Finish(std::move(trailer));

    // The name is the one the library gives its index of big.pdf, so both levels leave their
    // result in the same place.
    WriteFileBytes(dir / "big-idx.pdf", sink.Bytes);
    result.Index = ReadPdf(dir / "big-idx.pdf");

    // Turns the resolved targets into the same words that BuildWhole reads out of a finished file,
    // so one table of expected leads serves both levels.
    for (const auto& [mark, target] : marked) {
        std::string& lead = result.Leads[mark];
        switch (target.Kind) {
        case TTarget::None:
            lead = "as it was";
            break;
        case TTarget::Nowhere:
            lead = "dropped";
            break;
        case TTarget::Local: {
            // The destination is the source's: its page is one of the run's.
            int at = 0;
            // A local target still names the page object of the big file, so it is looked up among
            // the run's source pages rather than in the finished index. If it matches none, the
            // lead becomes "page 0", which no scenario expects, and the comparison fails visibly.
            for (size_t i = 0; i < run.Pages.size(); ++i) {
                if (target.Destination.IsArray() && !target.Destination.Items().empty() &&
                    target.Destination.Items()[0].IsReference() &&
                    target.Destination.Items()[0].Ref() == run.Pages[i].Page.Ref()) {
                    at = static_cast<int>(i) + 1;
                }
            }
            lead = "page " + std::to_string(at);
            break;
        }
        case TTarget::Remote: {
            // The action is built here because at this level the links are never written. Its /D
            // goes through text and QPDF's parser to get QPDF's spacing: AppendValue gives
            // "[6/FitH 500]", while the unparsed form is "[ 6 /FitH 500 ]", as BuildWhole also
            // reports it.
            TValue action = RemoteGoTo(bigFile, target.PageIndex, target.Destination);
            EXPECT_TRUE(action.Get("S").IsName("GoToR")) << mark;
            std::string d;
            AppendValue(action.Get("D"), d);
            lead = action.Get("F").Get("F").Text() + " " + QPDFObjectHandle::parse(d).unparse();
            break;
        }
        }
    }
    return result;
}

// The same from the index file the library writes.
TMadeIndex BuildWhole(const TTempDir& dir, const std::string& big, int32_t first, int32_t count,
                      const char* text, const std::vector<std::string>& marks) {
    WriteFileBytes(dir / "big.pdf", big);
    TMadeIndex result;
    // RunIndex is expected to return the number of pages asked for. This is a non-fatal check, so
    // a failed run still goes on to the read below and may bring further failures; the first one
    // is the one to look at.
    EXPECT_EQ(RunIndex(dir / "big.pdf", first, count, text), count);
    result.Index = ReadPdf(dir / "big-idx.pdf");
    for (auto& page : result.Index.Pages) {
        for (auto& annot : page.getKey("/Annots").aitems()) {
            // Widgets and other annotations without a mark say nothing about where a link leads,
            // so they get no entry in Leads.
            if (!annot.getKey("/TestMark").isName()) {
                continue;
            }
            // QPDF returns names with their slash, while the tables hold marks without it:
            // "/NamedIn" becomes "NamedIn".
            std::string mark = annot.getKey("/TestMark").getName().substr(1);
            QPDFObjectHandle action = annot.getKey("/A");
            std::string& lead = result.Leads[mark];
            // The order of the tests decides the word. A remote action is recognised first, then a
            // destination inside the index, written either as /Dest or as a /GoTo action. Whatever
            // is left, such as a URI, counts as untouched.
            if (action.getKey("/S").isNameAndEquals("/GoToR")) {
                lead = action.getKey("/F").getKey("/F").getStringValue() + " " +
                       action.getKey("/D").unparse();
            } else if (annot.hasKey("/Dest") || action.getKey("/S").isNameAndEquals("/GoTo")) {
                QPDFObjectHandle d =
                    annot.hasKey("/Dest") ? annot.getKey("/Dest") : action.getKey("/D");
                lead = "page " + std::to_string(IndexPageOf(result.Index, d));
            } else {
                lead = "as it was";
            }
        }
    }
    // A link that names nothing is left out of the index file.
    for (const std::string& mark : marks) {
        // try_emplace adds only the marks that were not met on a page and leaves the leads found
        // above as they are. The caller must therefore pass the marks of its links, or a dropped
        // link would be absent from Leads instead of being reported.
        result.Leads.try_emplace(mark, "dropped");
    }
    return result;
}

// The titles of the index's outline, each level indented by two spaces, after checking that its
// items are chained as PDF has them: /Parent, /First, /Last, /Prev, /Next, and each /Count the
// number of items shown below an open item (negative for a closed one).
std::vector<std::string> OutlineTitles(const TReadPdf& index) {
    std::vector<std::string> titles;
    QPDFObjectHandle root = index.Pdf->getRoot().getKey("/Outlines");
    if (!root.isDictionary()) {
        return titles;
    }
    EXPECT_TRUE(root.getKey("/Type").isNameAndEquals("/Outlines"));
    struct TWalk {
        // Walks one chain of siblings, goes down into each item before moving to the next, and
        // returns how many lines a reader would see below `parent` if it were open. Titles are
        // added in that same order, parent before children, which is the order the expected lists
        // use.
        static int64_t Chain(QPDFObjectHandle parent, int depth, std::vector<std::string>& titles) {
            int64_t shown = 0;
            QPDFObjectHandle previous = QPDFObjectHandle::newNull();
            // Guards the walk itself: a /Next that leads back to an earlier sibling would
            // otherwise never end. The set covers this one chain only, as each level of the
            // recursion starts its own.
            std::set<QPDFObjGen> seen;
            for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary();
                 item = item.getKey("/Next")) {
                if (!seen.insert(item.getObjGen()).second) {
                    ADD_FAILURE() << "the chain loops";
                    break;
                }
                EXPECT_EQ(item.getKey("/Parent").getObjGen(), parent.getObjGen());
                if (previous.isNull()) {
                    EXPECT_FALSE(item.hasKey("/Prev"));
                } else {
                    EXPECT_EQ(item.getKey("/Prev").getObjGen(), previous.getObjGen());
                }
                titles.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') +
                                 item.getKey("/Title").getStringValue());
                int64_t below = Chain(item, depth + 1, titles);
                QPDFObjectHandle count = item.getKey("/Count");
                // `below` is 0 only when the item has no children, since each child adds at least
                // 1. Such an item must carry no /Count. Otherwise the size of /Count must equal
                // `below` whether the item is open or closed; its sign is not checked here.
                if (below == 0) {
                    EXPECT_FALSE(item.hasKey("/Count"));
                } else {
                    EXPECT_EQ(count.isInteger() ? std::abs(count.getIntValue()) : 0, below);
                }
                // An item always shows itself, and its descendants only when its /Count is
                // positive. With Chapter 1 open over one section and Chapter 2 closed over two,
                // the sum is (1 + 1) + 1 = 3.
                shown += 1 + (count.isInteger() && count.getIntValue() > 0 ? below : 0);
                previous = item;
            }
            // A parent whose chain is empty must not have a /Last either; otherwise /Last has to
            // be the item at which the walk ended.
            if (previous.isNull()) {
                EXPECT_FALSE(parent.hasKey("/Last"));
            } else {
                EXPECT_EQ(parent.getKey("/Last").getObjGen(), previous.getObjGen());
            }
            return shown;
        }
    };
    int64_t shown = TWalk::Chain(root, 0, titles);
    // The root has no open or closed state of its own, so its /Count must be the plain, positive
    // number of lines shown.
    EXPECT_EQ(root.getKey("/Count").getIntValue(), shown);
    return titles;
}

// The null holds the place of the page, which is an object of the builder's file and cannot be
// spelled in a text parsed without that file. The default view gives [ page /XYZ 10 20 0 ].
QPDFObjectHandle DestTo(QPDFObjectHandle page, const std::string& view = "/XYZ 10 20 0") {
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null " + view + " ]");
    dest.setArrayItem(0, page);
    return dest;
}

// Where a scenario runs.
struct TLevel {
    bool Whole;         // through Quorvix, else the navigation's steps
    bool ObjectStreams; // the big file's objects in object streams
};

// GoogleTest finds this by its name and parameter type and uses it when it reports a parameter.
// Without it, a failing case would show the raw bytes of the struct.
void PrintTo(const TLevel& level, std::ostream* out) {
    *out << (level.Whole ? "the whole library" : "the steps")
         << (level.ObjectStreams ? ", object streams" : ", plain objects");
}

// GoogleTest accepts only letters, digits and underscores in these names and requires them to
// differ. The two flags give four distinct names, for instance StepsPlainObjects.
std::string LevelName(const testing::TestParamInfo<TLevel>& param) {
    return std::string(param.param.Whole ? "Whole" : "Steps") +
           (param.param.ObjectStreams ? "ObjectStreams" : "PlainObjects");
}

const TLevel Levels[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// Makes the index of pages `first` to `first + count - 1` of `big` at `level`; `marks` are the
// links that the run's pages carry.
TMadeIndex MakeIndex(const TLevel& level, const TTempDir& dir, const std::string& big,
                     int32_t first, int32_t count, const char* text = "Index",
                     const std::vector<std::string>& marks = {}) {
    // `text` and `marks` matter to the whole library only. The steps make no text for the index
    // and meet dropped links themselves while resolving, so they need no list of marks.
    return level.Whole ? BuildWhole(dir, big, first, count, text, marks)
                       : BuildNavigation(dir, big, first, count);
}

// Big file: 8 pages in a tree of two nodes (1-5, 6-8); the index holds pages 3 to 5.
class Navigation : public testing::TestWithParam<TLevel> {
protected:
    void SetUp() override {
        // Set before the first object is made, so the layout holds for whatever the scenario adds
        // later.
        Builder.UseObjectStreams(GetParam().ObjectStreams);
        QPDFObjectHandle a = Builder.AddNode();
        QPDFObjectHandle b = Builder.AddNode();
        for (int i = 0; i < 8; ++i) {
            // Pages[i] is page i + 1 of the big file. The first five go under one node and the
            // last three under the other, so a page number past 5 is right only if the pages of
            // the first node are counted as well.
            Pages.push_back(Builder.AddPage("", "", i < 5 ? a : b));
        }
    }

    QPDFObjectHandle Dest(int page, const std::string& view = "/XYZ 10 20 0") {
        // Takes page numbers from 1, as the scenarios' comments do.
        return DestTo(Pages[static_cast<size_t>(page - 1)], view);
    }

    // The index of pages 3 to 5.
    TMadeIndex Index(const char* text = "Index", const std::vector<std::string>& marks = {}) {
        // The builder is saved anew on each call, so a scenario can change the big file and make
        // another index from it. With pages 3 to 5 copied, page n of the big file becomes page n -
        // 2 of the index.
        return MakeIndex(GetParam(), Dir, Builder.SaveToString(), 3, 3, text, marks);
    }

    TTempDir Dir;
    TPdfBuilder Builder;
    std::vector<QPDFObjectHandle> Pages;
};

TEST_P(Navigation, EveryKindOfLinkLeadsToItsPageOrIntoTheBigFile) {
    // Names: a two-level name tree, and the old /Dests dictionary.
    QPDFObjectHandle leafA = Builder.Object("<< /Limits [ (a) (m) ] /Names [ ] >>");
    QPDFObjectHandle leafB = Builder.Object("<< /Limits [ (n) (z) ] /Names [ ] >>");
    leafA.getKey("/Names").appendItem(QPDFObjectHandle::newString("in-run"));
    leafA.getKey("/Names").appendItem(Dest(4, "/Fit"));
    leafA.getKey("/Names").appendItem(QPDFObjectHandle::newString("later"));
    // A name may lead straight to a destination array, as "in-run" does, or to a dictionary with
    // the array under /D, as here. The array is put in afterwards at index 3, after two names and
    // one array.
    leafA.getKey("/Names").appendItem(Builder.Object("<< /D null >>"));
    leafA.getKey("/Names").getArrayItem(3).replaceKey("/D", Dest(7, "/FitH 500"));
    leafB.getKey("/Names").appendItem(QPDFObjectHandle::newString("start"));
    leafB.getKey("/Names").appendItem(Dest(1));
    QPDFObjectHandle tree = Builder.Object("<< /Kids [ ] >>");
    tree.getKey("/Kids").appendItem(leafA);
    tree.getKey("/Kids").appendItem(leafB);
    Builder.Pdf().getRoot().replaceKey("/Names", QPDFObjectHandle::parse("<< /Dests null >>"));
    Builder.Pdf().getRoot().getKey("/Names").replaceKey("/Dests", tree);
    // The older form is keyed by name objects instead of strings, so /Dest /Old has to be looked
    // up here and /Dest (later) in the tree.
    QPDFObjectHandle oldDests = QPDFObjectHandle::newDictionary();
    oldDests.replaceKey("/Old", Dest(5, "/FitB"));
    Builder.Pdf().getRoot().replaceKey("/Dests", Builder.Pdf().makeIndirectObject(oldDests));

    // Links on page 3, each marked, with how it leads (a function of the big file's pages, or
    // the entries as text) and where it must lead.
    struct TCase {
        const char* Mark;
        std::string Entries;
        int DestPage; // an explicit /Dest to this page of the big file, when not 0
        const char* View;
        const char* Lead;
    };
    // Two ways of counting meet in the leads. Inside the index pages count from 1: "in-run" is
    // page 4 of the big file, so 4 - 2 gives "page 2". Remote destinations count from 0: "later"
    // is page 7 and becomes 6. A number in a link of the source also counts from 0, so [ 1 /Fit ]
    // means page 2, outside the run, and [ 8 /Fit ] lies past the last page, 7.
    const TCase cases[] = {
        {"NamedIn", "/Dest (in-run)", 0, "", "page 2"},
        {"NamedOut", "/Dest (later)", 0, "", "big.pdf [ 6 /FitH 500 ]"},
        {"GoToNamedOut", "/A << /S /GoTo /D (later) >>", 0, "", "big.pdf [ 6 /FitH 500 ]"},
        {"NamedFirst", "/A << /S /GoTo /D (start) >>", 0, "", "big.pdf [ 0 /XYZ 10 20 0 ]"},
        {"OldName", "/Dest /Old", 0, "", "page 3"},
        {"GoToNamedIn", "/A << /S /GoTo /D (in-run) >>", 0, "", "page 2"},
        {"Unknown", "/Dest (nowhere)", 0, "", "dropped"},
        {"UnknownGoTo", "/A << /S /GoTo /D /Nowhere >>", 0, "", "dropped"},
        {"ExplicitIn", "", 5, "/XYZ 10 20 0", "page 3"},
        {"NumberOut", "/Dest [ 1 /Fit ]", 0, "", "big.pdf [ 1 /Fit ]"},
        {"NumberPast", "/Dest [ 8 /Fit ]", 0, "", "dropped"},
        {"Uri", "/A << /S /URI /URI (https://example.org/) >>", 0, "", "as it was"},
        // Remote page numbers count through both nodes of the tree.
        {"P1", "", 1, "/Fit", "big.pdf [ 0 /Fit ]"},
        {"P2", "", 2, "/Fit", "big.pdf [ 1 /Fit ]"},
        {"P6", "", 6, "/Fit", "big.pdf [ 5 /Fit ]"},
        {"P7", "", 7, "/Fit", "big.pdf [ 6 /Fit ]"},
        {"P8", "", 8, "/Fit", "big.pdf [ 7 /Fit ]"},
    };
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    std::vector<std::string> marks;
    for (const TCase& c : cases) {
        QPDFObjectHandle annot =
            Builder.Object(std::string("<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] ") +
                           "/TestMark /" + c.Mark + " " + c.Entries + " >>");
        // Entries cannot spell a reference to a page object, so an explicit destination is added
        // to the finished annotation.
        if (c.DestPage > 0) {
            annot.replaceKey("/Dest", Dest(c.DestPage, c.View));
        }
        annots.appendItem(annot);
        marks.push_back(c.Mark);
    }
    Pages[2].replaceKey("/Annots", annots);

    TMadeIndex index = Index("Index", marks);
    // Stops the scenario if a link is missing or extra. The lookup below uses operator[], which
    // would quietly add an empty lead for a missing mark.
    ASSERT_EQ(index.Leads.size(), std::size(cases));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Mark);
        EXPECT_EQ(index.Leads[c.Mark], c.Lead);
    }
}

TEST_P(Navigation, BookmarksIntoTheRunAreKeptWithTheirParents) {
    // A page of 0 leaves the item without /Dest, and a count of 0 leaves it without /Count. A
    // positive count marks the item as open and a negative one as closed.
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
    QPDFObjectHandle c2 = item("Chapter 2", 4, -2);
    QPDFObjectHandle c21 = item("Section 2.1", 5, 0);
    QPDFObjectHandle c22 = item("Section 2.2", 4, 0);
    QPDFObjectHandle c3 = item("Chapter 3", 8, 0);
    // Only pages 3 to 5 are copied. Chapter 1 leads to page 1 and survives only through Section
    // 1.1 on page 3. Section 1.2 on page 6 and Chapter 3 on page 8 go, as neither lies in the run
    // nor has a child that does.
    ChainOutline(root, {c1, c2, c3});
    ChainOutline(c1, {c11, c12});
    ChainOutline(c2, {c21, c22});
    c3.replaceKey("/Next", c1); // a loop back to the start: read once
    Builder.Pdf().getRoot().replaceKey("/Outlines", root);
    Builder.Pdf().getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));

    TMadeIndex made = Index();
    const TReadPdf& index = made.Index;
    EXPECT_EQ(OutlineTitles(index),
              (std::vector<std::string>{"Chapter 1", "  Section 1.1", "Chapter 2", "  Section 2.1",
                                        "  Section 2.2"}));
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
    // The source says 2, but Section 1.2 was left out, so the count has to be worked out again
    // from the children that were kept.
    EXPECT_EQ(top[0].getCount(), 1); // open, one kept child
    ASSERT_EQ(top[0].getKids().size(), 1u);
    EXPECT_EQ(top[0].getKids()[0].getTitle(), "Section 1.1");
    EXPECT_EQ(IndexPageOf(index, top[0].getKids()[0].getDest()), 1);
    EXPECT_EQ(IndexPageOf(index, top[1].getDest()), 2);
    EXPECT_EQ(top[1].getCount(), -2); // closed
    ASSERT_EQ(top[1].getKids().size(), 2u);
    EXPECT_EQ(IndexPageOf(index, top[1].getKids()[0].getDest()), 3);
    // Chapter 1, its one section and Chapter 2 are visible. The two sections of the closed Chapter
    // 2 are not counted.
    EXPECT_EQ(index.Pdf->getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 3);
    EXPECT_EQ(index.Pdf->getRoot().getKey("/PageMode").getName(), "/UseOutlines");
    EXPECT_FALSE(index.Pdf->anyWarnings());
}

TEST_P(Navigation, WithoutABookmarkIntoTheRunThereIsNoOutline) {
    QPDFObjectHandle root = Builder.Object("<< /Type /Outlines >>");
    QPDFObjectHandle only = Builder.Object("<< /Title (Elsewhere) >>");
    // Page 8 is outside the run and the item has no children, so nothing is left to keep.
    only.replaceKey("/Dest", Dest(8));
    only.replaceKey("/Parent", root);
    root.replaceKey("/First", only);
    root.replaceKey("/Last", only);
    Builder.Pdf().getRoot().replaceKey("/Outlines", root);
    Builder.Pdf().getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));

    TMadeIndex made = Index();
    QPDFObjectHandle catalog = made.Index.Pdf->getRoot();
    EXPECT_FALSE(catalog.hasKey("/Outlines"));
    EXPECT_FALSE(catalog.hasKey("/PageMode"));
    // Looks at the objects of the file and not only at what the catalog reaches, because an item
    // copied before it was found useless would stay behind as an object nobody points to.
    for (auto& object : AllObjects(*made.Index.Pdf)) {
        EXPECT_FALSE(object.isDictionary() && object.hasKey("/Title"));
    }
}

TEST_P(Navigation, FormFieldsOfTheCopiedPagesKeepWorking) {
    auto widget = [&](int page, const std::string& entries) {
        return Builder.AddWidget(Pages[static_cast<size_t>(page - 1)], entries);
    };
    QPDFObjectHandle name = widget(3, "/FT /Tx /T (name) /V (Ada)"); // field and widget in one
    // Here the field and its widget are separate objects: the field holds the name and value, the
    // widget the page and the state. The field can be reached from page 4 only by going up through
    // /Parent.
    QPDFObjectHandle box = Builder.Object("<< /FT /Btn /T (agree) /V /Yes /Kids [ ] >>");
    QPDFObjectHandle boxWidget = widget(4, "/AS /Yes");
    boxWidget.replaceKey("/Parent", box);
    box.getKey("/Kids").appendItem(boxWidget);
    QPDFObjectHandle other = widget(7, "/FT /Tx /T (elsewhere) /V (no)");
    QPDFObjectHandle both = Builder.Object("<< /FT /Tx /T (both) /V (twice) /Kids [ ] >>");
    // One field with a widget on either side of the run's border: page 5 is copied and page 8 is
    // not. Its /Kids must shrink without the field itself being lost.
    for (int page : {5, 8}) {
        QPDFObjectHandle w = widget(page, "");
        w.replaceKey("/Parent", both);
        both.getKey("/Kids").appendItem(w);
    }
    widget(5, "/FT /Tx /T (unlisted)"); // a field the form does not list
    QPDFObjectHandle form = Builder.Object(
        "<< /DA (/Helv 0 Tf 0 g) /NeedAppearances false /DR << /Font << /Helv << /Type /Font "
        "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /XFA (<xdp/>) /Fields [ ] /CO [ ] >>");
    // /Fields and /CO are filled in different orders, neither of them page order, so the checks
    // below can tell whether each list keeps its own. "elsewhere" has its only widget on page 7
    // and must vanish from both.
    for (auto field : {both, name, box, other}) {
        form.getKey("/Fields").appendItem(field);
    }
    for (auto field : {other, both, name}) {
        form.getKey("/CO").appendItem(field);
    }
    Builder.Pdf().getRoot().replaceKey("/AcroForm", form);

    // The null text reaches RunIndex at the whole-library level only; the steps ignore it.
    TMadeIndex made = Index(nullptr);
    const TReadPdf& index = made.Index;
    QPDFObjectHandle copied = index.Pdf->getRoot().getKey("/AcroForm");
    ASSERT_TRUE(copied.isDictionary());
    EXPECT_EQ(copied.getKey("/DA").getStringValue(), "/Helv 0 Tf 0 g");
    EXPECT_TRUE(copied.getKey("/DR").getKey("/Font").hasKey("/Helv"));
    EXPECT_FALSE(copied.hasKey("/XFA"));
    // The form's order, then the field it did not list.
    std::vector<std::string> titles;
    for (auto& field : copied.getKey("/Fields").aitems()) {
        titles.push_back(field.getKey("/T").getStringValue());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"both", "name", "agree", "unlisted"}));
    std::vector<std::string> order;
    for (auto& field : copied.getKey("/CO").aitems()) {
        order.push_back(field.getKey("/T").getStringValue());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"both", "name"}));
    QPDFObjectHandle fields = copied.getKey("/Fields");
    // The fixed positions used from here on follow the order checked above: 0 is "both", 1 "name",
    // 2 "agree", 3 "unlisted".
    QPDFObjectHandle copiedName = fields.getArrayItem(1);
    EXPECT_EQ(copiedName.getKey("/V").getStringValue(), "Ada");
    // The widget must point to the new page object and not to a copy of the old one. Page 3 of the
    // big file is the first page of the index.
    EXPECT_EQ(copiedName.getKey("/P").getObjGen(), index.Pages[0].getObjGen());
    EXPECT_TRUE(copiedName.getKey("/AP").getKey("/N").isStream());
    QPDFObjectHandle agree = fields.getArrayItem(2);
    EXPECT_EQ(agree.getKey("/V").getName(), "/Yes");
    ASSERT_EQ(agree.getKey("/Kids").getArrayNItems(), 1);
    EXPECT_EQ(agree.getKey("/Kids").getArrayItem(0).getKey("/AS").getName(), "/Yes");
    // A field with widgets on a copied page and on a page left out keeps only the copied one.
    ASSERT_EQ(fields.getArrayItem(0).getKey("/Kids").getArrayNItems(), 1);
    EXPECT_EQ(fields.getArrayItem(0).getKey("/Kids").getArrayItem(0).getKey("/P").getObjGen(),
              index.Pages[2].getObjGen());
    // Searching the objects themselves also finds a field that was copied along through some
    // reference although no list of the form names it.
    for (auto& object : AllObjects(*index.Pdf)) {
        EXPECT_FALSE(object.isDictionary() && object.getKey("/T").isString() &&
                     object.getKey("/T").getStringValue() == "elsewhere");
    }
}

TEST_P(Navigation, PageLabelsOfTheRunAreKept) {
    // Label ranges are keyed by page index from 0, so the run's pages are 2, 3 and 4. In the
    // second case the first range starts at 4, so indexes 2 and 3 get plain numbers, 3 and 4. In
    // the third, adding 2 to the largest 64-bit number would overflow, and the run is expected to
    // count from 1. In the fourth, the key -1 and the value 7, which is no dictionary, are passed
    // over, and the range in /Kids starts at index 3.
    struct TCase {
        const char* Labels;
        std::vector<std::string> Shown; // of big-file pages 3, 4 and 5
    } cases[] = {
        // Big-file pages 3, 4 and 5 are iii, A-10 and A-11.
        {"<< /Kids [ << /Limits [ 0 0 ] /Nums [ 0 << /S /r >> ] >> << /Limits [ 3 7 ] /Nums [ 3 "
         "<< /S /D /P (A-) /St 10 >> 7 << /S /a >> ] >> ] >>",
         {"/r 3", "/D A-10", "/D A-11"}},
        {"<< /Nums [ 4 << /S /A >> ] >>", {"/D 3", "/D 4", "/A 1"}},
        {"<< /Nums [ 0 << /P (x) /St 9223372036854775807 >> ] >>", {" x1", " x2", " x3"}},
        {"<< /Nums [ -1 << /S /R >> 2 7 ] /Kids [ << /Nums [ 3 << /S /R >> ] >> ] >>",
         {"/D 3", "/R 1", "/R 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Labels);
        // Replaces the labels of the case before, so the cases do not build on one another.
        Builder.Pdf().getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse(c.Labels));
        TMadeIndex made = Index();
        QPDFPageLabelDocumentHelper labels(*made.Index.Pdf);
        ASSERT_TRUE(labels.hasPageLabels());
        std::vector<std::string> shown;
        for (long long i = 0; i < 3; ++i) {
            // QPDF works out the label of the page asked for, with /St already moved on to that
            // page, so the check does not depend on how the ranges were split up in the copy.
            QPDFObjectHandle label = labels.getLabelForPage(i);
            std::string style = label.getKey("/S").isName() ? label.getKey("/S").getName() : "";
            std::string prefix =
                label.getKey("/P").isString() ? label.getKey("/P").getStringValue() : "";
            // A label without a style leaves an empty first part, hence the leading space in "
            // x1".
            shown.push_back(style + " " + prefix +
                            std::to_string(label.getKey("/St").getIntValue()));
        }
        EXPECT_EQ(shown, c.Shown);
    }
    // The counterpart: a big file without labels must not gain any in its index.
    Builder.Pdf().getRoot().removeKey("/PageLabels");
    EXPECT_FALSE(Index().Index.Pdf->getRoot().hasKey("/PageLabels"));
}

// A long list of bookmarks, one for each of `pages` pages of a flat tree or one three levels deep
// (nodes of two nodes of three pages); item `nowhere` leads to a name that names nothing, and item
// 19 holds one item leading to page 21.
std::string LongOutline(int pages, bool deep, int nowhere, bool objectStreams) {
    TPdfBuilder builder;
    builder.UseObjectStreams(objectStreams);
    std::vector<QPDFObjectHandle> kids;
    QPDFObjectHandle upper;
    QPDFObjectHandle lower;
    for (int i = 0; i < pages; ++i) {
        // Both conditions hold for i = 0, and each multiple of 6 is also one of 3, so `upper` is
        // always renewed before a `lower` is hung under it. Pages 1 to 3 and 4 to 6 share the
        // first upper node, and page 7 opens the second.
        if (deep && i % 6 == 0) {
            upper = builder.AddNode();
        }
        if (deep && i % 3 == 0) {
            lower = builder.AddNode("", upper);
        }
        kids.push_back(builder.AddPage("", "", deep ? lower : QPDFObjectHandle::newNull()));
    }
    QPDFObjectHandle root = builder.Object("<< /Type /Outlines >>");
    std::vector<QPDFObjectHandle> items;
    for (int i = 1; i <= pages; ++i) {
        QPDFObjectHandle item = builder.Object("<< /Title (Item " + std::to_string(i) + ") >>");
        // Item i leads to page i, with the one exception. A `nowhere` larger than `pages` matches
        // no item, so each of them then leads to its page.
        item.replaceKey("/Dest", i == nowhere ? QPDFObjectHandle::newString("nothing")
                                              : DestTo(kids[static_cast<size_t>(i - 1)], "/Fit"));
        items.push_back(item);
    }
    ChainOutline(root, items);
    QPDFObjectHandle child = builder.Object("<< /Title (Item 19.1) >>");
    // Index 20 is page 21 and index 18 below is item 19, so the list needs at least 21 pages.
    child.replaceKey("/Dest", DestTo(kids[20], "/Fit"));
    ChainOutline(items[18], {child});
    items[18].replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    builder.Pdf().getRoot().replaceKey("/Outlines", root);
    return builder.SaveToString();
}

TEST_P(Navigation, LongListsOfBookmarksAreSearchedForTheRun) {
    // Item 64 leads nowhere in the files of 100 pages, so the run of 62 to 65 shows three items,
    // while the lists of 40 pages never reach it. For the run from 20, item 19 lies just before it
    // and stays only because its child leads to page 21. The runs from 1, 31, 62, 66 and 96 place
    // the wanted items at the start, around the 32nd item, around the broken one, just after it
    // and at the very end.
    struct TCase {
        int Pages;
        bool Deep;
        int First, Count;
        std::vector<std::string> Titles;
        bool StopsEarly = false;
    } cases[] = {
        {40, false, 20, 3, {"Item 19", "  Item 19.1", "Item 20", "Item 21", "Item 22"}},
        {40, true, 20, 3, {"Item 19", "  Item 19.1", "Item 20", "Item 21", "Item 22"}},
        {100, false, 1, 2, {"Item 1", "Item 2"}, true},
        {100, true, 1, 2, {"Item 1", "Item 2"}, true},
        {100, false, 31, 3, {"Item 31", "Item 32", "Item 33"}},
        {100, false, 62, 4, {"Item 62", "Item 63", "Item 65"}},
        {100, true, 62, 4, {"Item 62", "Item 63", "Item 65"}},
        {100, false, 66, 2, {"Item 66", "Item 67"}},
        {100, false, 96, 5, {"Item 96", "Item 97", "Item 98", "Item 99", "Item 100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pages) + (c.Deep ? " pages deep, " : " pages flat, ") +
                     std::to_string(c.First) + " on");
        // The big file is made from scratch for each case; the fixture lends only its parameter,
        // and its own eight pages are not used.
        TTempDir dir;
        TMadeIndex made =
            MakeIndex(GetParam(), dir, LongOutline(c.Pages, c.Deep, 64, GetParam().ObjectStreams),
                      c.First, c.Count);
        EXPECT_EQ(OutlineTitles(made.Index), c.Titles);
        // Reading the whole list would take at least one read for each of the 100 items, so fewer
        // reads than pages show that the search ended early. The whole-library level has no count
        // to compare.
        if (c.StopsEarly && !GetParam().Whole) {
            // reading stopped at the 32nd item, which leads past the run
            EXPECT_LT(made.OutlineReads, c.Pages);
        }
        for (auto& item : QPDFOutlineDocumentHelper(*made.Index.Pdf).getTopLevelOutlines()) {
            // Cuts off "Item " and reads the number, which is also the item's page in the big
            // file.
            int number = std::stoi(item.getTitle().substr(5));
            if (number >= c.First) {
                EXPECT_EQ(IndexPageOf(made.Index, item.getDest()), number - c.First + 1);
            } else { // a parent outside the run leads to its page of the big file
                // Remote pages count from 0, so item 19 must carry 18.
                EXPECT_EQ(
                    item.getObjectHandle().getKey("/A").getKey("/D").getArrayItem(0).getIntValue(),
                    number - 1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Navigation, testing::ValuesIn(Levels), LevelName);

// The document information is the library's to write: the steps do not.
class NavigationInfo : public testing::TestWithParam<bool> {};

TEST_P(NavigationInfo, TitleAuthorSubjectAndKeywordsAreKeptAndTheProducerIsOurs) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.UseObjectStreams(GetParam());
    builder.AddPages(8);
    // The values differ from one another, so two entries that were mixed up would show. /Producer
    // is set to make sure that it is replaced and not carried over.
    QPDFObjectHandle info = builder.Object(
        "<< /Title (The Manual) /Author (Ada) /Subject (Engines) /Keywords (a, b) /Creator "
        "(Typesetter) /Producer (Other) >>");
    builder.Pdf().getTrailer().replaceKey("/Info", info);
    builder.Save(dir / "big.pdf");
    ASSERT_EQ(RunIndex(dir / "big.pdf", 3, 3, "Index"), 3);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    QPDFObjectHandle copied = index.Pdf->getTrailer().getKey("/Info");
    EXPECT_EQ(copied.getKey("/Title").getStringValue(), "The Manual");
    EXPECT_EQ(copied.getKey("/Author").getStringValue(), "Ada");
    EXPECT_EQ(copied.getKey("/Subject").getStringValue(), "Engines");
    EXPECT_EQ(copied.getKey("/Keywords").getStringValue(), "a, b");
    EXPECT_EQ(copied.getKey("/Producer").getStringValue(), "Tarn_Quorvix libQuorvix");
}

INSTANTIATE_TEST_SUITE_P(Layouts, NavigationInfo, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "ObjectStreams" : "PlainObjects";
                         });

TEST(RemoteGoTo, LeadsToThePageOfTheBigFileByItsNameWithTheView) {
    // The page comes from the index passed as the second argument, 4, and never from the reference
    // in the destination, since object 7 of the big file means nothing to another document. The
    // rest of the array is kept, down to a null that stands for "leave as it is". With no view to
    // keep, /Fit is filled in.
    struct TCase {
        const char* Name;
        TValue Destination;
        const char* D;
    } cases[] = {
        {"a view", TValue::Array({TValue::Reference({7, 0}), TValue::Name("FitH"), TValue()}),
         "[4/FitH null]"},
        {"no view", TValue::Array({TValue::Reference({7, 0})}), "[4/Fit]"},
        {"no destination", TValue(), "[4/Fit]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TValue action = RemoteGoTo(TBigFile{"big.pdf", 10}, 4, c.Destination);
        std::string d;
        AppendValue(action.Get("D"), d);
        EXPECT_EQ(d, c.D);
        EXPECT_TRUE(action.Get("S").IsName("GoToR"));
        EXPECT_TRUE(action.Get("F").Get("Type").IsName("Filespec"));
        // For a plain ASCII name both entries hold the same bytes. They part only for names like
        // the one below.
        EXPECT_EQ(action.Get("F").Get("F"), TValue::String("big.pdf"));
        EXPECT_EQ(action.Get("F").Get("UF"), TValue::String("big.pdf"));
    }
    // A name that PDFDocEncoding cannot hold is a UTF-16 text string in /UF.
    TValue action = RemoteGoTo(TBigFile{"\xce\xa9.pdf", 10}, 0, TValue());
    // /F keeps the bytes of the name as given, here the two UTF-8 bytes of the Greek capital omega
    // before ".pdf".
    EXPECT_EQ(action.Get("F").Get("F"), TValue::String("\xce\xa9.pdf"));
    // The expected string is the byte order mark FE FF, then 03 A9 for the omega, then four
    // characters of two bytes: 2 + 2 + 8 = 12. The length has to be given because the zero bytes
    // inside would otherwise end the string after the omega.
    EXPECT_EQ(action.Get("F").Get("UF"),
              TValue::String(std::string("\xfe\xff\x03\xa9\0.\0p\0d\0f", 12)));
}

} // namespace
} // namespace quorvix::test
