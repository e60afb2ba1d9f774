// Where the big file's destinations lead: the page tree climbed from a page, the name trees and
// the old /Dests dictionary, as TDestinationResolver reads them through a TDocument.
#include "quorvix/index/destinations.h"
#include "tests/quorvix/memory_document.h"
#include "tests/quorvix/pdf_fixture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

namespace quorvix::test {
namespace {

// 30 pages in nodes of two nodes of three pages each; the catalog's /TestStray is a page whose
// /Parent names the last node, which does not hold it, and /TestLoop a page whose node names
// itself as its /Parent.
std::string ThreeLevelTree() {
    TPdfBuilder builder;
    QPDFObjectHandle upper;
    QPDFObjectHandle lower;
    for (int i = 0; i < 30; ++i) {
        if (i % 6 == 0) {
            upper = builder.AddNode();
        }
        if (i % 3 == 0) {
            lower = builder.AddNode("", upper);
        }
        builder.AddPage("", "", lower);
    }
    QPDFObjectHandle stray = builder.Object("<< /Type /Page >>");
    stray.replaceKey("/Parent", lower);
    builder.Pdf().getRoot().replaceKey("/TestStray", stray);
    QPDFObjectHandle loop = builder.Object("<< /Type /Pages /Count 1 >>");
    QPDFObjectHandle looped = builder.Object("<< /Type /Page >>");
    looped.replaceKey("/Parent", loop);
    loop.replaceKey("/Kids", QPDFObjectHandle::newArray({looped}));
    loop.replaceKey("/Parent", loop);
    builder.Pdf().getRoot().replaceKey("/TestLoop", looped);
    return builder.SaveToString();
}

// Page numbers found by climbing the tree, asked for in any order and again: what one climb
// learnt about the nodes above a page gives the same numbers as climbing to the root, and a page
// that its node does not hold, or whose nodes loop, is still found nowhere.
TEST(ClimbedPageNumbers, EveryPageInAnyOrderAndAgain) {
    TMemoryDocument document(ThreeLevelTree());
    TDestinationResolver resolver(document);
    std::vector<TValue> pages = document.Pages();
    ASSERT_EQ(pages.size(), 30U);
    std::vector<size_t> order;
    for (size_t i = 0; i < pages.size(); ++i) {
        order.push_back((i * 7 + 11) % pages.size()); // 7 is prime to 30: every page once
    }
    for (int round = 0; round < 2; ++round) {
        for (size_t i : order) {
            SCOPED_TRACE(i);
            EXPECT_EQ(resolver.PageIndex(pages[i]), static_cast<int64_t>(i));
        }
        EXPECT_EQ(resolver.PageIndex(document.CatalogKey("TestStray")), -1);
        EXPECT_EQ(resolver.PageIndex(document.CatalogKey("TestLoop")), -1);
        EXPECT_EQ(resolver.PageIndex(TValue::Integer(3)), -1);
    }
}

TEST(ClimbedPageNumbers, PagesArePlacedAgainstARunByTheTree) {
    TMemoryDocument document(ThreeLevelTree());
    TDestinationResolver resolver(document);
    std::vector<TValue> pages = document.Pages();
    ASSERT_EQ(pages.size(), 30U);
    const TValue& first = pages[10]; // the run: pages 11 to 15, across two nodes
    const TValue& last = pages[14];
    struct TCase {
        TValue Page;
        int Order;
    } cases[] = {
        {pages[0], -1},
        {pages[9], -1},
        {pages[10], 0},
        {pages[12], 0},
        {pages[14], 0},
        {pages[15], 1},
        {pages[29], 1},
        {document.CatalogKey("TestStray"), TDestinationResolver::Unplaced},
        {document.CatalogKey("TestLoop"), TDestinationResolver::Unplaced},
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(resolver.PageOrder(cases[i].Page, first, last), cases[i].Order);
        }
    }
    EXPECT_EQ(resolver.PageOrder(pages[3], document.CatalogKey("TestStray"), last),
              TDestinationResolver::Unplaced);
}

// Gives the catalog of `builder` the name tree /Dests whose root has the kids `kids`.
void SetDestinationTree(TPdfBuilder& builder, QPDFObjectHandle kids) {
    QPDFObjectHandle tree = builder.Object("<< >>");
    tree.replaceKey("/Kids", kids);
    QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
    names.replaceKey("/Dests", tree);
    builder.Pdf().getRoot().replaceKey("/Names", names);
}

// Pages 1 to 4. The name tree /Dests: ordered kids with /Limits, one of them two levels deep and
// one a kid that holds itself; with `unlimitedKid`, a kid without /Limits in the middle, which
// makes the search read the kids through. The old /Dests dictionary holds names of its own, one
// of them also in the tree, and chains of /D.
std::string NamedDestinations(bool unlimitedKid) {
    TPdfBuilder builder;
    builder.AddPages(4);
    std::vector<QPDFObjectHandle> pages = builder.Root().getKey("/Kids").getArrayAsVector();
    auto dest = [&](int page, const std::string& view = "/Fit") {
        QPDFObjectHandle array = QPDFObjectHandle::parse("[ null " + view + " ]");
        array.setArrayItem(0, pages[static_cast<size_t>(page - 1)]);
        return array;
    };
    QPDFObjectHandle first = builder.Object("<< /Limits [ (a) (c) ] >>");
    QPDFObjectHandle gotoTwo = QPDFObjectHandle::newDictionary();
    gotoTwo.replaceKey("/D", dest(2, "/XYZ 1 2 0"));
    first.replaceKey("/Names",
                     QPDFObjectHandle::newArray({QPDFObjectHandle::newString("a"), dest(1),
                                                 QPDFObjectHandle::newString("c"), gotoTwo}));
    QPDFObjectHandle deep = builder.Object("<< /Limits [ (m) (p) ] >>");
    deep.replaceKey("/Names", QPDFObjectHandle::newArray({QPDFObjectHandle::newString("m"),
                                                          builder.Pdf().makeIndirectObject(dest(3)),
                                                          QPDFObjectHandle::newString("p"),
                                                          QPDFObjectHandle::newName("/a")}));
    QPDFObjectHandle middle = builder.Object("<< /Limits [ (m) (p) ] >>");
    middle.replaceKey("/Kids", QPDFObjectHandle::newArray({deep}));
    QPDFObjectHandle unlimited = builder.Object("<< >>");
    unlimited.replaceKey("/Names",
                         QPDFObjectHandle::newArray({QPDFObjectHandle::newString("q"), dest(4)}));
    QPDFObjectHandle looping = builder.Object("<< /Limits [ (x) (z) ] >>");
    looping.replaceKey("/Kids", QPDFObjectHandle::newArray({looping}));
    QPDFObjectHandle kids = QPDFObjectHandle::newArray({first, middle});
    if (unlimitedKid) {
        kids.appendItem(unlimited);
    }
    kids.appendItem(looping);
    SetDestinationTree(builder, kids);

    QPDFObjectHandle old =
        QPDFObjectHandle::parse("<< /c1 << /D /c2 >> /c2 << /D /c3 >> /c4 [ ] /c5 (m) >>");
    old.replaceKey("/old", dest(4));
    old.replaceKey("/a", dest(3)); // the tree's "a" comes first
    old.replaceKey("/c3", dest(2));
    builder.Pdf().getRoot().replaceKey("/Dests", builder.Pdf().makeIndirectObject(old));
    return builder.SaveToString();
}

TEST(NamedDestinations, NamesAndStringsAreLookedUpInTheTreeThenInTheOldDictionary) {
    struct TCase {
        const char* Name;
        TValue Destination;
        int Page; // from 1, 0 for none
    } cases[] = {
        {"name in the first kid", TValue::Name("a"), 1},
        {"string in the first kid", TValue::String("a"), 1},
        {"dictionary with /D", TValue::String("c"), 2},
        {"two levels deep, by reference", TValue::String("m"), 3},
        {"a name naming a name", TValue::String("p"), 1},
        {"between two kids", TValue::String("d"), 0},
        {"under a kid that holds itself", TValue::String("y"), 0},
        {"past every kid", TValue::String("zz"), 0},
        {"only in the old dictionary", TValue::Name("old"), 4},
        {"a chain of three", TValue::Name("c2"), 2},
        {"a chain longer than four steps", TValue::Name("c1"), 0},
        {"an empty destination", TValue::Name("c4"), 0},
        {"the old dictionary naming the tree's", TValue::Name("c5"), 3},
        {"a kid without limits is not searched", TValue::String("q"), 0},
        {"a number", TValue::Integer(1), 0},
        {"an empty array", TValue::Array(), 0},
    };
    for (bool unlimitedKid : {false, true}) {
        TMemoryDocument document(NamedDestinations(unlimitedKid));
        TDestinationResolver resolver(document);
        std::vector<TValue> pages = document.Pages();
        for (int round = 0; round < 2; ++round) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.Name) + (unlimitedKid ? ", read through" : ""));
                TValue found = resolver.Explicit(c.Destination);
                if (c.Page == 0) {
                    EXPECT_TRUE(found.IsNull());
                    continue;
                }
                ASSERT_TRUE(found.IsArray());
                EXPECT_EQ(found.Items().at(0), pages.at(static_cast<size_t>(c.Page - 1)));
            }
        }
        // An explicit destination is itself, its view kept.
        TValue explicitOne = TValue::Array({pages[1], TValue::Name("FitH"), TValue::Integer(5)});
        EXPECT_EQ(resolver.Explicit(explicitOne), explicitOne);
    }
}

// A one-page document whose name tree /Dests has the kids `kids` (each a list of names, with
// /Limits of its first and last unless `limitless` says the kid has none); every name leads to
// the page.
std::string NameTreeOfKids(const std::vector<std::vector<std::string>>& kids,
                           const std::vector<bool>& limitless = {}) {
    TPdfBuilder builder;
    builder.AddPages(1);
    QPDFObjectHandle page = builder.Root().getKey("/Kids").getArrayItem(0);
    QPDFObjectHandle dest = QPDFObjectHandle::parse("[ null /Fit ]");
    dest.setArrayItem(0, page);
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (size_t i = 0; i < kids.size(); ++i) {
        QPDFObjectHandle kid = builder.Object("<< >>");
        if (i >= limitless.size() || !limitless[i]) {
            kid.replaceKey("/Limits", QPDFObjectHandle::newArray(
                                          {QPDFObjectHandle::newString(kids[i].front()),
                                           QPDFObjectHandle::newString(kids[i].back())}));
        }
        std::vector<QPDFObjectHandle> names;
        for (const std::string& name : kids[i]) {
            names.push_back(QPDFObjectHandle::newString(name));
            names.push_back(dest);
        }
        kid.replaceKey("/Names", QPDFObjectHandle::newArray(names));
        array.appendItem(kid);
    }
    SetDestinationTree(builder, array);
    return builder.SaveToString();
}

TEST(NamedDestinations, ALookUpReadsOnlyThePathToTheName) {
    // 256 kids of one name each: the search reads a few of them, and each name once, also when
    // a kid on its way has no limits (it used to read every kid then).
    std::vector<std::vector<std::string>> kids;
    for (int i = 0; i < 256; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "n%03d", i);
        kids.push_back({name});
    }
    struct TCase {
        const char* Name;
        std::vector<bool> Limitless;
    } cases[] = {
        {"every kid with limits", {}},
        {"the middle kid without",
         [] {
             std::vector<bool> limitless(256, false);
             limitless[128] = true;
             return limitless;
         }()},
        {"a run of kids without",
         [] {
             std::vector<bool> limitless(256, false);
             std::fill(limitless.begin() + 120, limitless.begin() + 136, true);
             return limitless;
         }()},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TMemoryDocument document(NameTreeOfKids(kids, row.Limitless));
        TDestinationResolver resolver(document);
        for (const char* name : {"n000", "n100", "n137", "n255"}) {
            SCOPED_TRACE(name);
            int before = document.Reads;
            TValue found = resolver.Explicit(TValue::String(name));
            ASSERT_TRUE(found.IsArray());
            // The catalog, the tree, a path of kids and the kids without limits passed over.
            EXPECT_LE(document.Reads - before, 2 + 9 * 2 + 16);
            before = document.Reads;
            resolver.Explicit(TValue::Name(name));
            EXPECT_EQ(document.Reads, before);
        }
        // A name in a kid without limits is not found; one between two kids neither.
        EXPECT_EQ(resolver.Explicit(TValue::String("n128")).IsNull(), !row.Limitless.empty());
        EXPECT_TRUE(resolver.Explicit(TValue::String("n1000")).IsNull());
    }
}

TEST(NamedDestinations, LeavesLargerThanTheCacheUsedInTurnAreReadAFewTimes) {
    // Two leaves of 40,000 long names each, a few megabytes each in memory: names looked up in
    // turn from either used to read both leaves again for every name.
    std::vector<std::vector<std::string>> kids(2);
    for (int i = 0; i < 80000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%c-destination-with-a-long-name-%06d",
                      i < 40000 ? 'a' : 'b', i);
        kids[i < 40000 ? 0 : 1].push_back(name);
    }
    TMemoryDocument document(NameTreeOfKids(kids));
    TDestinationResolver resolver(document);
    int before = document.Reads;
    for (int i = 0; i < 60; ++i) {
        int number = (i % 2 == 0 ? 0 : 40000) + i * 311;
        char name[64];
        std::snprintf(name, sizeof name, "%c-destination-with-a-long-name-%06d",
                      number < 40000 ? 'a' : 'b', number);
        SCOPED_TRACE(name);
        ASSERT_TRUE(resolver.Explicit(TValue::String(name)).IsArray());
    }
    EXPECT_LE(document.Reads - before, 40);
}

TEST(NamedDestinations, AnItemLeadsByItsDestOrItsGoToAction) {
    TMemoryDocument document(NamedDestinations(false));
    TDestinationResolver resolver(document);
    auto dictionary = [](std::vector<TDictionary::TEntry> entries) {
        return TValue::Dictionary(TDictionary{std::move(entries)});
    };
    auto action = [&](const char* kind, TValue destination) {
        std::vector<TDictionary::TEntry> entries{{"S", TValue::Name(kind)}};
        if (!destination.IsNull()) {
            entries.emplace_back("D", std::move(destination));
        }
        return dictionary(std::move(entries));
    };
    TValue missing = TValue::Reference(TRef{9999, 0});
    struct TCase {
        const char* Name;
        TValue Item;
        TValue Destination;
    } cases[] = {
        {"its /Dest", dictionary({{"Dest", TValue::String("a")}}), TValue::String("a")},
        {"a go-to action", dictionary({{"A", action("GoTo", TValue::Name("c"))}}),
         TValue::Name("c")},
        {"/Dest before /A",
         dictionary({{"Dest", TValue::String("a")}, {"A", action("GoTo", TValue::Name("c"))}}),
         TValue::String("a")},
        {"a /Dest that is not there",
         dictionary({{"Dest", missing}, {"A", action("GoTo", TValue::Name("c"))}}),
         TValue::Name("c")},
        {"a go-to action without /D", dictionary({{"A", action("GoTo", TValue())}}),
         TValue::String("")},
        {"a go-to action to nothing", dictionary({{"A", action("GoTo", missing)}}),
         TValue::String("")},
        {"another action", dictionary({{"A", action("URI", TValue::Name("c"))}}), TValue()},
        {"neither", dictionary({}), TValue()},
        {"no dictionary", TValue::Integer(1), TValue()},
        {"an item not there", missing, TValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(resolver.DestinationOf(c.Item), c.Destination);
    }
}

} // namespace
} // namespace quorvix::test
