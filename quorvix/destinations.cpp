/*
 * Resolves PDF destinations in two stages: a link or outline item yields a raw destination, which
 * is followed through names and dictionaries to an explicit array, and a page from such an array
 * can then be placed in the page tree. Placing works from the page upwards through /Parent,
 * checking at each level that the parent's /Kids lists the child, so a question touches one branch
 * rather than the whole tree. Answers, including failures, are kept in the resolver's maps and
 * reused by later questions, which assumes that the document does not change while the resolver
 * lives.
 */
#include "quorvix/destinations.h"

#include "quorvix/limits.h"
#include "quorvix/page_tree.h"

#include <algorithm>
#include <map>
#include <set>

namespace quorvix::qpdf_model {
namespace {

// Compares identities without reading either object. Direct objects have no number of their own,
// so without the isIndirect checks two unrelated ones could compare equal.
bool SameObject(QPDFObjectHandle a, QPDFObjectHandle b) {
    return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
}

// Looks `key` up in the name tree rooted at `root`, descending by /Limits; null when absent.
QPDFObjectHandle FindInNameTree(TObjectReader& reader, QPDFObjectHandle root,
                                const std::string& key) {
    // Guards against a kid that leads back to a node above it; the depth bound also covers chains
    // of direct nodes, which have no identity to remember.
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle ref = root;
    for (int depth = 0; depth < MaxTreeDepth; ++depth) {
        QPDFObjectHandle node = reader.Read(ref);
        if (!node.isDictionary() || (ref.isIndirect() && !seen.insert(ref.getObjGen()).second)) {
            break;
        }
        QPDFObjectHandle names = reader.ReadKey(node, "/Names");
        if (names.isArray()) {
            int n = names.getArrayNItems();
            // Names and values alternate, so i steps by two; the `i + 1 < n` test drops a last
            // name that has no value.
            for (int i = 0; i + 1 < n; i += 2) {
                QPDFObjectHandle name = reader.Read(names.getArrayItem(i));
                if (name.isString() && name.getStringValue() == key) {
                    return names.getArrayItem(i + 1);
                }
            }
            // A node with /Names is a leaf, and the search ends here even on a miss: it does not
            // go back to try a sibling.
            return QPDFObjectHandle::newNull();
        }
        QPDFObjectHandle kids = reader.ReadKey(node, "/Kids");
        if (!kids.isArray()) {
            break;
        }
        // Kids are ordered by their /Limits: search, then read through when that fails.
        auto covers = [&key, &reader](QPDFObjectHandle kid, int& order) {
            QPDFObjectHandle limits = reader.ReadKey(kid, "/Limits");
            QPDFObjectHandle low = limits.isArray() && limits.getArrayNItems() == 2
                                       ? reader.Read(limits.getArrayItem(0))
                                       : QPDFObjectHandle::newNull();
            QPDFObjectHandle high = limits.isArray() && limits.getArrayNItems() == 2
                                        ? reader.Read(limits.getArrayItem(1))
                                        : QPDFObjectHandle::newNull();
            if (!low.isString() || !high.isString()) {
                order = 0;
                return false;
            }
            // Sets the direction for the binary search. With limits "g" to "m", key "c" gives -1,
            // "p" gives 1 and "h" gives 0. A result of false with order 0 therefore means unusable
            // limits, not a match.
            order = key < low.getStringValue() ? -1 : key > high.getStringValue() ? 1 : 0;
            return order == 0;
        };
        // `next` stays unread here: asking a reference whether it is null would make qpdf read it.
        QPDFObjectHandle next = QPDFObjectHandle::newNull();
        bool found = false;
        int lo = 0;
        int hi = kids.getArrayNItems();
        // Example with kids covering a-f, g-m and n-z and key "p": mid is 1 and order 1, so lo
        // becomes 2, and the next mid, 2, covers the key.
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            int order = 0;
            QPDFObjectHandle kid = kids.getArrayItem(mid);
            if (covers(kid, order)) {
                next = kid;
                found = true;
                break;
            }
            if (order == 0) {
                break; // no usable limits: read through
            }
            if (order < 0) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        if (!found) {
            for (auto& kid : kids.aitems()) {
                int order = 0;
                if (covers(kid, order)) {
                    next = kid;
                    found = true;
                    break;
                }
            }
        }
        // If no kid covers the key, `next` is still null; the next round then reads no dictionary
        // and leaves the loop.
        ref = next;
    }
    return QPDFObjectHandle::newNull();
}

} // namespace

// /Dest wins over /A when both are present. The result is returned unresolved, possibly still a
// reference or a name, and is meant to be passed through Explicit.
QPDFObjectHandle TDestinationResolver::DestinationOf(QPDFObjectHandle item) {
    item = Read(item);
    if (!item.isDictionary()) {
        return QPDFObjectHandle::newNull();
    }
    QPDFObjectHandle destination = item.getKey("/Dest");
    if (!Read(destination).isNull()) {
        return destination;
    }
    QPDFObjectHandle action = ReadKey(item, "/A");
    if (action.isDictionary() && ReadKey(action, "/S").isNameAndEquals("/GoTo")) {
        destination = action.getKey("/D");
        // A go-to action without a destination goes nowhere: report it as an unknown name.
        return Read(destination).isNull() ? QPDFObjectHandle::newString("") : destination;
    }
    return QPDFObjectHandle::newNull();
}

// A name that leads nowhere is stored as well, so repeated broken links do not search the tree
// again.
QPDFObjectHandle TDestinationResolver::LookUp(const std::string& name) {
    if (auto known = Named.find(name); known != Named.end()) {
        return known->second;
    }
    return Named.emplace(name, Find(name)).first->second;
}

// The name tree is asked first; the catalog's /Dests dictionary serves only when that gives null.
// Its keys are PDF names, so the slash that Explicit strips is put back here.
QPDFObjectHandle TDestinationResolver::Find(const std::string& name) {
    QPDFObjectHandle root = Reader.Catalog();
    QPDFObjectHandle names = ReadKey(root, "/Names");
    QPDFObjectHandle found = names.isDictionary()
                                 ? FindInNameTree(Reader, names.getKey("/Dests"), name)
                                 : QPDFObjectHandle::newNull();
    if (Read(found).isNull()) {
        QPDFObjectHandle dests = ReadKey(root, "/Dests");
        if (dests.isDictionary()) {
            found = dests.getKey("/" + name);
        }
    }
    return found;
}

QPDFObjectHandle TDestinationResolver::Explicit(QPDFObjectHandle destination) {
    // The bound ends names that refer to each other in a circle. A string naming a dictionary
    // whose /D is an array takes three of the four rounds.
    for (int hops = 0; hops < 4; ++hops) {
        destination = Read(destination);
        if (destination.isArray()) {
            if (destination.getArrayNItems() == 0) {
                break;
            }
            return destination;
        }
        if (destination.isDictionary()) {
            destination = destination.getKey("/D");
        } else if (destination.isName()) {
            destination = LookUp(destination.getName().substr(1));
        } else if (destination.isString()) {
            destination = LookUp(destination.getStringValue());
        } else {
            break;
        }
    }
    return QPDFObjectHandle::newNull();
}

// The scan resumes at known.Next, where the last question for this node stopped, so asking about
// many kids of one node walks its /Kids once in total.
int64_t TDestinationResolver::KidOffset(QPDFObjectHandle node, QPDFObjGen kid) {
    // Where each kid's pages begin within the node, read as far as the questions so far needed
    // (a kid's /Count is read only when a later kid is asked about); a kid seen twice keeps its
    // first place.
    TKidOffsets& known = Offsets[node.getObjGen()];
    if (auto at = known.Offsets.find(kid); at != known.Offsets.end()) {
        return at->second;
    }
    node = Read(node);
    QPDFObjectHandle kids = ReadKey(node, "/Kids");
    int n = kids.getArrayNItems();
    if (known.Next == 0) {
        QPDFObjectHandle count = ReadKey(node, "/Count");
        // When /Count equals the number of kids, each kid is taken as one page and none of them
        // has to be read: 500 kids with /Count 500 put the kid at index 20 at offset 20.
        known.Flat = count.isInteger() && count.getIntValue() == n;
    }
    while (known.Next < n && !known.Broken) {
        QPDFObjectHandle item = kids.getArrayItem(known.Next++);
        // Taken before this kid's pages are added, because a kid begins where the kids before it
        // end.
        int64_t offset = known.Offset;
        int64_t pages = 0; // held by this kid
        if (known.Flat) {
            pages = 1;
        } else if (IsPageTreeNode(Reader, item)) {
            QPDFObjectHandle below = ReadKey(item, "/Count");
            // A tree node without an integer /Count gets -1, which stops the scan below; a kid
            // that is no dictionary adds 0 pages.
            pages = below.isInteger() ? below.getIntValue() : -1;
        } else if (Read(item).isDictionary()) {
            pages = 1;
        }
        if (pages < 0 || !AddWithin(known.Offset, pages)) {
            known.Broken = true; // the counts cannot be trusted: no later kid can be placed
            break;
        }
        if (item.isIndirect()) {
            known.Offsets.emplace(item.getObjGen(), offset);
            if (item.getObjGen() == kid) {
                return offset;
            }
        }
    }
    return -1;
}

const std::vector<int>& TDestinationResolver::PathTo(QPDFObjectHandle page) {
    static const std::vector<int> none;
    if (!page.isIndirect()) {
        return none;
    }
    // The empty entry is made before the climb, so each early return below leaves it empty and a
    // later call gets the failure at once. A placed page has at least one index in its path, which
    // keeps the two cases apart.
    auto [known, added] = Paths.try_emplace(page.getObjGen());
    if (!added) {
        return known->second;
    }
    if (!Read(page).isDictionary() || IsPageTreeNode(Reader, page)) {
        return none;
    }
    std::vector<int> path;
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle root = Reader.Catalog().getKey("/Pages");
    QPDFObjectHandle child = page;
    for (int climb = 0; climb < MaxTreeDepth; ++climb) {
        QPDFObjectHandle parent = Read(child).getKey("/Parent");
        if (!parent.isIndirect() || !IsPageTreeNode(Reader, parent) ||
            !seen.insert(parent.getObjGen()).second) {
            return none;
        }
        QPDFObjectHandle kids = ReadKey(parent, "/Kids");
        int n = kids.getArrayNItems();
        int at = 0;
        while (at < n && !SameObject(kids.getArrayItem(at), child)) {
            ++at;
        }
        if (at == n) {
            return none;
        }
        path.push_back(at);
        if (SameObject(parent, root)) {
            // The indices were collected from the page upwards; root first is the order that
            // PageOrder's comparison needs.
            std::reverse(path.begin(), path.end());
            known->second = std::move(path);
            return known->second;
        }
        child = parent;
    }
    return none;
}

int TDestinationResolver::PageOrder(QPDFObjectHandle page, QPDFObjectHandle first,
                                    QPDFObjectHandle last) {
    // These references stay valid through the later PathTo calls, since inserting into a std::map
    // does not move its other entries.
    const std::vector<int>& at = PathTo(page);
    const std::vector<int>& from = PathTo(first);
    const std::vector<int>& to = PathTo(last);
    if (at.empty() || from.empty() || to.empty()) {
        return Unplaced;
    }
    // Vectors compare item by item from the root down, which is page order: {0, 7} lies before {1,
    // 0}, because the root's first kid precedes its second.
    return at < from ? -1 : to < at ? 1 : 0;
}

// A result of -1 is remembered too. A direct page has no object number to serve as a key, so it
// bypasses the map.
int64_t TDestinationResolver::PageIndex(QPDFObjectHandle page) {
    if (page.isIndirect()) {
        if (auto known = Indices.find(page.getObjGen()); known != Indices.end()) {
            return known->second;
        }
    }
    int64_t index = Climb(page);
    if (page.isIndirect()) {
        Indices.emplace(page.getObjGen(), index);
    }
    return index;
}

int64_t TDestinationResolver::Climb(QPDFObjectHandle page) {
    if (!Read(page).isDictionary() || IsPageTreeNode(Reader, page)) {
        return -1;
    }
    std::set<QPDFObjGen> seen;
    // The nodes climbed through, each with where its child's pages begin in it: once the root
    // (or a node whose start is known) is reached, each node's start is known too.
    std::vector<std::pair<QPDFObjGen, int64_t>> climbed;
    QPDFObjectHandle child = page;
    for (int climb = 0; climb < MaxTreeDepth; ++climb) {
        QPDFObjectHandle parent = Read(child).getKey("/Parent");
        if (!parent.isIndirect() || !IsPageTreeNode(Reader, parent) ||
            !seen.insert(parent.getObjGen()).second) {
            return -1;
        }
        if (!child.isIndirect()) {
            return -1;
        }
        int64_t offset = KidOffset(parent, child.getObjGen());
        if (offset < 0) {
            return -1;
        }
        climbed.emplace_back(parent.getObjGen(), offset);
        int64_t start = 0;
        // A start known from an earlier page ends the climb here; otherwise it goes on to the
        // root, whose start is 0.
        if (auto known = Starts.find(parent.getObjGen()); known != Starts.end()) {
            start = known->second;
        } else if (!SameObject(parent, Reader.Catalog().getKey("/Pages"))) {
            child = parent;
            continue;
        }
        // Where the pages of each node climbed through begin, from the top down; what is left
        // at the end is where the page itself lies.
        for (auto node = climbed.rbegin(); node != climbed.rend(); ++node) {
            Starts.emplace(node->first, start);
            if (!AddWithin(start, node->second)) {
                return -1;
            }
        }
        return start;
    }
    return -1;
}

} // namespace quorvix::qpdf_model
