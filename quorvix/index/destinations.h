#pragma once

#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"
#include "quorvix/recent_cache.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvix {
// The names of the index's navigation, apart from those of the qpdf-based builder of the same
// names (quorvix/destinations.h, links.h) while both are in the library: a class of one name with
// two definitions in one program would share its inline members (destructors, copies).

// Finds where destinations of the big file lead, reading only what each question needs: the name
// tree's path to one name, the page tree's path from one page up to the root. Every value it
// returns is the source's (its references are the big file's).
class TDestinationResolver {
public:
    explicit TDestinationResolver(TDocument& document) : Source(document) {}

    TDestinationResolver(const TDestinationResolver&) = delete;
    TDestinationResolver& operator=(const TDestinationResolver&) = delete;

    // The document it reads.
    TDocument& Document() const { return Source; }

    // Returns the explicit destination (an array whose first item is a page or a page number)
    // that `destination` is or names: an array, a name or string looked up in the document's name
    // tree /Dests or its old /Dests dictionary, or a dictionary with /D; each of them may be a
    // reference. Null when it names nothing.
    TValue Explicit(const TValue& destination);

    // Returns the destination of a link or outline item `item` (a dictionary or a reference to
    // one): its /Dest, or the /D of its /A when that is a go-to action (an empty string when the
    // action has none: a name that names nothing); null when it has neither.
    TValue DestinationOf(const TValue& item);

    // Returns the number (from 0) of the page `page` (a reference) in the big file, found by
    // climbing its /Parent chain and adding the /Count of the kids before it on the way; -1 when
    // the tree does not hold the page where its /Parent says.
    int64_t PageIndex(const TValue& page);

    // Tells where the page `page` lies against the pages `first` to `last` in the order of the
    // page tree: -1 before them, 0 among them, 1 after them; Unplaced when the tree does not hold
    // one of them where its /Parent says. Cheaper than PageIndex: it reads the nodes above the
    // page, not the counts of the kids before it.
    static constexpr int Unplaced = -2;
    int PageOrder(const TValue& page, const TValue& first, const TValue& last);

private:
    // What is known of one page tree node: its kids, and where the pages of each kid begin in it,
    // as far as the questions so far needed.
    struct TNode {
        TValue Parent; // as the node holds it
        TValue Kids;   // resolved
        TValue Count;  // resolved
        std::map<TRef, int64_t> Offsets;
        size_t Next = 0;    // the first kid not placed yet
        int64_t Offset = 0; // where its pages begin
        bool Flat = false;
        bool Broken = false;
    };

    // What a lookup needs of one node of a name tree, read once: its /Limits, and its names
    // (the first value of each) or its kids.
    struct TNameNode {
        bool Usable = false; // has /Limits of two strings
        std::string Low;
        std::string High;
        bool Leaf = false;
        std::map<std::string, TValue> Names;
        TArray Kids;
    };

    // Returns the destination named `name`; each name is looked up once.
    const TValue& LookUp(const std::string& name);
    TValue Find(const std::string& name);
    // Looks `key` up in the name tree rooted at `root`, descending by /Limits; null when absent.
    TValue FindInNameTree(const TValue& root, const std::string& key);
    // The node `ref` of a name tree (a reference, or the root as it stands); null when it is no
    // dictionary.
    const TNameNode* NameNode(const TValue& ref);
    static TNameNode ReadNameNode(TDocument& document, const TValue& value);
    // The catalog, and the root of its page tree as the catalog names it.
    const TValue& Catalog();
    const TValue& PagesRoot();
    // Returns the node `ref` when it is an inner node of the page tree, else nullptr.
    TNode* Node(const TValue& ref);
    // PageIndex without what is known from earlier pages' climbs.
    int64_t Climb(const TValue& page);
    // Returns where the pages of the kid `kid` of the page tree node `node` begin in it, or -1
    // when `node` does not hold it.
    int64_t KidOffset(TNode& node, TRef kid);
    // The place of each node on the way from the root down to `page` among its parent's kids;
    // empty when the tree does not hold the page where its /Parent says.
    const std::vector<int>& PathTo(const TValue& page);

    TDocument& Source;
    std::optional<TValue> CatalogValue;
    std::map<TRef, std::optional<TNode>> Nodes; // nothing: not an inner node
    std::map<TRef, std::vector<int>> Paths;
    std::map<std::string, TValue> Named;
    // The name tree's nodes read so far, within a budget of the memory they take (a manual's
    // destinations take a few megabytes), which grows for a tree whose nodes are needed again
    // and again once they were let go (a few leaves of 100,000s of names, used in turn), up to
    // what a tree of a million names takes.
    TRecentCache<TRef, TNameNode> NameNodes{size_t{6} << 20, size_t{256} << 20};
    std::optional<TNameNode> DirectRoot;
    std::map<TRef, int64_t> Indices; // PageIndex of each page asked about
    std::map<TRef, int64_t> Starts;  // where the pages of a node climbed through begin
};

} // namespace quorvix
