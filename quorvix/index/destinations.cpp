/*
 * Turns link and outline destinations into explicit arrays, and page references into page numbers
 * or relative order. A name goes from Explicit through LookUp to Find, which searches the name
 * tree and then the older dictionary. Page questions climb from the page by /Parent and check at
 * each step that the parent's /Kids really hold the child; PathTo collects positions on the way,
 * Climb page counts. Both share the tree nodes that Node keeps. Names, paths, indices and node
 * starts are remembered between calls, so later questions read less, and the document has to stay
 * unchanged while a resolver is in use.
 */
#include "quorvix/index/destinations.h"

#include "quorvix/index/page_tree.h"
#include "quorvix/limits.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quorvix {
namespace {

// Compares identity, not contents: two direct values do not match even when they are equal, so a
// kid written directly into /Kids cannot be found by this test.
bool SameObject(const TValue& a, const TValue& b) {
    return a.IsReference() && b.IsReference() && a.Ref() == b.Ref();
}

} // namespace

const TValue& TDestinationResolver::Catalog() {
    if (!CatalogValue) {
        CatalogValue = Source.Catalog();
    }
    return *CatalogValue;
}

const TValue& TDestinationResolver::PagesRoot() {
    return Catalog().Get("Pages");
}

TValue TDestinationResolver::DestinationOf(const TValue& item) {
    TValue value = Source.Resolve(item);
    if (!value.IsDictionary()) {
        return TValue();
    }
    // /Dest wins over /A. The resolved value is only tested for null; the value is returned as the
    // item holds it, so a name or reference is left for Explicit to follow.
    const TValue& destination = value.Get("Dest");
    if (!Source.Resolve(destination).IsNull()) {
        return destination;
    }
    TValue action = Source.ResolveKey(value, "A");
    if (action.IsDictionary() && Source.ResolveKey(action, "S").IsName("GoTo")) {
        const TValue& goTo = action.Get("D");
        // A go-to action without a destination goes nowhere: report it as an unknown name.
        return Source.Resolve(goTo).IsNull() ? TValue::String("") : goTo;
    }
    return TValue();
}

const TValue& TDestinationResolver::LookUp(const std::string& name) {
    if (auto known = Named.find(name); known != Named.end()) {
        return known->second;
    }
    // A null result is stored too, so a missing name is not searched for again. Named is a
    // std::map, so the returned reference stays valid while further names are added.
    TValue found = Find(name);
    return Named.emplace(name, std::move(found)).first->second;
}

TDestinationResolver::TNameNode TDestinationResolver::ReadNameNode(TDocument& document,
                                                                   const TValue& value) {
    TNameNode node;
    TValue limits = document.ResolveKey(value, "Limits");
    // Unless both limits are strings, Usable stays false and Low and High stay empty; callers must
    // check Usable before they compare with them.
    if (limits.IsArray() && limits.Items().size() == 2) {
        TValue low = document.Resolve(limits.Items()[0]);
        TValue high = document.Resolve(limits.Items()[1]);
        if (low.IsString() && high.IsString()) {
            node.Usable = true;
            node.Low = low.Text();
            node.High = high.Text();
        }
    }
    TValue names = document.ResolveKey(value, "Names");
    if (names.IsArray()) {
        node.Leaf = true;
        const TArray& items = names.Items();
        // Names and values alternate, and a last name without a value is dropped: five items give
        // the pairs (0, 1) and (2, 3).
        for (size_t i = 0; i + 1 < items.size(); i += 2) {
            TValue name = document.Resolve(items[i]);
            if (name.IsString()) {
                node.Names.emplace(name.Text(), items[i + 1]); // the first of a name counts
            }
        }
        // A node with /Names counts as a leaf even if it has /Kids as well; the kids are then not
        // read.
        return node;
    }
    TValue kids = document.ResolveKey(value, "Kids");
    if (kids.IsArray()) {
        node.Kids = std::move(kids.EditItems());
    }
    return node;
}

const TDestinationResolver::TNameNode* TDestinationResolver::NameNode(const TValue& ref) {
    if (!ref.IsReference()) {
        TValue value = Source.Resolve(ref);
        if (!value.IsDictionary()) {
            return nullptr;
        }
        // A direct value has no reference to key the cache by, so it is read anew at each call and
        // replaces what DirectRoot held. Direct kids come this way as well as a direct root.
        DirectRoot = ReadNameNode(Source, value);
        return &*DirectRoot;
    }
    if (TNameNode* known = NameNodes.Find(ref.Ref())) {
        return known;
    }
    TValue value = Source.Resolve(ref);
    if (!value.IsDictionary()) {
        return nullptr;
    }
    TNameNode node = ReadNameNode(Source, value);
    // What the node takes in memory: itself, its limits and kids, and a tree node a name.
    size_t cost = sizeof(TNameNode) + node.Low.capacity() + node.High.capacity();
    for (const TValue& kid : node.Kids) {
        cost += MemorySize(kid);
    }
    for (const auto& [name, item] : node.Names) {
        cost += 32 + sizeof(std::string) + name.capacity() + MemorySize(item);
    }
    return &NameNodes.Add(ref.Ref(), std::move(node), cost);
}

// Walks down one branch without backtracking: once a kid is chosen, the answer is whatever lies
// below it, and a leaf without the key ends the search.
TValue TDestinationResolver::FindInNameTree(const TValue& root, const std::string& key) {
    std::set<TRef> seen;
    TValue ref = root;
    for (int depth = 0; depth < MaxTreeDepth; ++depth) {
        // A reference met twice on the way down means a loop. Direct nodes cannot be recognised
        // this way, so the depth limit bounds them.
        if (ref.IsReference() && !seen.insert(ref.Ref()).second) {
            break;
        }
        const TNameNode* node = NameNode(ref);
        if (node == nullptr) {
            break;
        }
        if (node->Leaf) {
            auto found = node->Names.find(key);
            return found != node->Names.end() ? found->second : TValue();
        }
        // Kids are ordered by their /Limits: search, then read through when that fails. A kid
        // is taken by its reference; what NameNode returns lasts only until its next call.
        TArray kids = node->Kids;
        // Gives the side of the kid's limits on which the key lies, both limits included. Zero
        // also comes back for a kid without usable limits, so the result means nothing until
        // `usable` is checked.
        auto against = [&](const TValue& kid, bool& usable) {
            const TNameNode* below = NameNode(kid);
            usable = below != nullptr && below->Usable;
            return !usable ? 0 : key < below->Low ? -1 : key > below->High ? 1 : 0;
        };
        TValue next;
        bool found = false;
        size_t lo = 0;
        size_t hi = kids.size();
        // With kids limited to a-c, d-f and g-k and the key "h", the first mid is 1; "h" is above
        // "f", so lo becomes 2, and kid 2 holds the key.
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            bool usable = false;
            int order = against(kids[mid], usable);
            if (!usable) {
                break; // no usable limits: read through
            }
            if (order == 0) {
                next = kids[mid];
                found = true;
                break;
            }
            if (order < 0) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        // Runs whenever the search found no kid, also when the limits were all usable, since kids
        // out of order can mislead the halving. A name that falls between the kids therefore costs
        // a look at each of them.
        for (size_t i = 0; !found && i < kids.size(); ++i) {
            bool usable = false;
            if (against(kids[i], usable) == 0 && usable) {
                next = kids[i];
                found = true;
            }
        }
        if (!found) {
            break;
        }
        ref = std::move(next);
    }
    return TValue();
}

TValue TDestinationResolver::Find(const std::string& name) {
    const TValue& root = Catalog();
    TValue names = Source.ResolveKey(root, "Names");
    TValue found = names.IsDictionary() ? FindInNameTree(names.Get("Dests"), name) : TValue();
    // The test is on the resolved value, so a name tree entry that refers to null also falls back
    // to the catalog's own /Dests dictionary.
    if (Source.Resolve(found).IsNull()) {
        TValue dests = Source.ResolveKey(root, "Dests");
        if (dests.IsDictionary()) {
            found = dests.Get(name);
        }
    }
    return found;
}

TValue TDestinationResolver::Explicit(const TValue& destination) {
    TValue at = destination;
    // The hop limit ends names that lead to each other. A string that names a reference to a
    // dictionary whose /D is an array takes three hops: the lookup, the /D, then the array.
    for (int hops = 0; hops < 4; ++hops) {
        at = Source.Resolve(at);
        if (at.IsArray()) {
            // An empty array counts as no destination, so a caller may take the first item of a
            // non-null result.
            if (at.Items().empty()) {
                break;
            }
            return at;
        }
        if (at.IsDictionary()) {
            // The copy is made first because Get returns a reference into `at`, which the
            // assignment overwrites.
            at = TValue(at.Get("D"));
        } else if (at.IsName() || at.IsString()) {
            at = LookUp(at.Text());
        } else {
            break;
        }
    }
    return TValue();
}

TDestinationResolver::TNode* TDestinationResolver::Node(const TValue& ref) {
    if (!ref.IsReference()) {
        return nullptr;
    }
    // The entry is made before the read and stays empty for anything but an inner node, so that
    // answer is remembered too. Pointers to nodes stay valid as the map grows.
    auto [known, added] = Nodes.try_emplace(ref.Ref());
    if (added) {
        TValue value = Source.Read(ref.Ref()).Value;
        if (value.IsDictionary() && IsPageTreeNode(Source, value)) {
            TNode node;
            node.Parent = value.Get("Parent");
            node.Kids = Source.Resolve(value.Get("Kids"));
            node.Count = Source.Resolve(value.Get("Count"));
            known->second = std::move(node);
        }
    }
    return known->second ? &*known->second : nullptr;
}

int64_t TDestinationResolver::KidOffset(TNode& node, TRef kid) {
    // Where each kid's pages begin within the node, read as far as the questions so far needed
    // (a kid's /Count is read only when a later kid is asked about); a kid seen twice keeps its
    // first place.
    if (auto at = node.Offsets.find(kid); at != node.Offsets.end()) {
        return at->second;
    }
    size_t n = node.Kids.IsArray() ? node.Kids.Items().size() : 0;
    // A /Count equal to the number of kids is taken to mean one page a kid, which spares reading
    // them: three kids and a /Count of 3 give the offsets 0, 1 and 2.
    if (node.Next == 0) {
        node.Flat = node.Count.IsInteger() && node.Count.AsInteger() == static_cast<int64_t>(n);
    }
    while (node.Next < n && !node.Broken) {
        // Next and Offset live in the node, so a later call goes on where this one stopped, and
        // kids passed on the way are answered from Offsets.
        const TValue& item = node.Kids.Items()[node.Next++];
        // Taken before this kid's pages are added. For a node of 5 pages followed by two single
        // pages, the offsets are 0, 5 and 6.
        int64_t offset = node.Offset;
        int64_t pages = 0; // held by this kid
        if (node.Flat) {
            pages = 1;
        } else {
            TValue value = Source.Resolve(item);
            if (value.IsDictionary() && IsPageTreeNode(Source, value)) {
                TValue below = Source.Resolve(value.Get("Count"));
                pages = below.IsInteger() ? below.AsInteger() : -1;
            } else if (value.IsDictionary()) {
                pages = 1;
            }
        }
        if (pages < 0 || !AddWithin(node.Offset, pages)) {
            node.Broken = true; // the counts cannot be trusted: no later kid can be placed
            break;
        }
        // A direct kid moves the offset on for those after it, but has no reference under which to
        // record its own place.
        if (item.IsReference()) {
            node.Offsets.emplace(item.Ref(), offset);
            if (item.Ref() == kid) {
                return offset;
            }
        }
    }
    return -1;
}

const std::vector<int>& TDestinationResolver::PathTo(const TValue& page) {
    static const std::vector<int> none;
    if (!page.IsReference()) {
        return none;
    }
    // The empty path put in here stands for failure until the climb succeeds, so each early return
    // below leaves a page that later calls report as unplaced without another climb.
    auto [known, added] = Paths.try_emplace(page.Ref());
    if (!added) {
        return known->second;
    }
    TValue value = Source.Read(page.Ref()).Value;
    if (!value.IsDictionary() || IsPageTreeNode(Source, value)) {
        return none;
    }
    std::vector<int> path;
    std::set<TRef> seen;
    TValue parent = value.Get("Parent");
    TValue child = page;
    for (int climb = 0; climb < MaxTreeDepth; ++climb) {
        TNode* node = Node(parent);
        // Node returns null for anything but a reference, so it must be tested before parent.Ref()
        // is used. The set stops a /Parent chain that loops.
        if (node == nullptr || !seen.insert(parent.Ref()).second) {
            return none;
        }
        size_t n = node->Kids.IsArray() ? node->Kids.Items().size() : 0;
        size_t at = 0;
        while (at < n && !SameObject(node->Kids.Items()[at], child)) {
            ++at;
        }
        if (at == n) {
            return none;
        }
        path.push_back(static_cast<int>(at));
        // Positions were gathered from the page upwards, so they are reversed. The third kid of a
        // node that is the root's second kid collects 2, then 1, and is kept as {1, 2}.
        if (SameObject(parent, PagesRoot())) {
            std::reverse(path.begin(), path.end());
            known->second = std::move(path);
            return known->second;
        }
        child = parent;
        parent = node->Parent;
    }
    return none;
}

int TDestinationResolver::PageOrder(const TValue& page, const TValue& first, const TValue& last) {
    const std::vector<int>& at = PathTo(page);
    const std::vector<int>& from = PathTo(first);
    const std::vector<int>& to = PathTo(last);
    if (at.empty() || from.empty() || to.empty()) {
        return Unplaced;
    }
    // Vectors compare item by item from the root down, which is page tree order: {1, 2} lies after
    // {0, 5} and before {1, 4}, so it is among them. The range is expected with `first` not after
    // `last`.
    return at < from ? -1 : to < at ? 1 : 0;
}

int64_t TDestinationResolver::PageIndex(const TValue& page) {
    if (page.IsReference()) {
        if (auto known = Indices.find(page.Ref()); known != Indices.end()) {
            return known->second;
        }
    }
    int64_t index = Climb(page);
    // A failed climb is remembered as -1 as well. A direct page has no key, and Climb gives -1 for
    // it.
    if (page.IsReference()) {
        Indices.emplace(page.Ref(), index);
    }
    return index;
}

int64_t TDestinationResolver::Climb(const TValue& page) {
    TValue value = Source.Resolve(page);
    if (!value.IsDictionary() || IsPageTreeNode(Source, value) || !page.IsReference()) {
        return -1;
    }
    std::set<TRef> seen;
    // The nodes climbed through, each with where its child's pages begin in it: once the root
    // (or a node whose start is known) is reached, each node's start is known too.
    std::vector<std::pair<TRef, int64_t>> climbed;
    TValue parent = value.Get("Parent");
    TRef child = page.Ref();
    for (int climb = 0; climb < MaxTreeDepth; ++climb) {
        TNode* node = Node(parent);
        if (node == nullptr || !seen.insert(parent.Ref()).second) {
            return -1;
        }
        // Fails when the node that the child calls its parent does not list it, or when an
        // unusable count keeps the child from being placed.
        int64_t offset = KidOffset(*node, child);
        if (offset < 0) {
            return -1;
        }
        climbed.emplace_back(parent.Ref(), offset);
        int64_t start = 0;
        // A known start ends the climb early: a second page under the same parent needs only its
        // own offset there.
        if (auto known = Starts.find(parent.Ref()); known != Starts.end()) {
            start = known->second;
        } else if (!SameObject(parent, PagesRoot())) {
            child = parent.Ref();
            parent = node->Parent;
            continue;
        }
        // Where the pages of each node climbed through begin, from the top down; what is left
        // at the end is where the page itself lies.
        for (auto step = climbed.rbegin(); step != climbed.rend(); ++step) {
            Starts.emplace(step->first, start);
            if (!AddWithin(start, step->second)) {
                return -1;
            }
        }
        return start;
    }
    return -1;
}

} // namespace quorvix
