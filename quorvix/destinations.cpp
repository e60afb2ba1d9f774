#include "quorvix/destinations.h"

#include <map>
#include <set>

namespace quorvix {
namespace {

constexpr int MaxClimb = 4096;

bool IsTreeNode(QPDFObjectHandle node) {
    return node.isDictionary() && !node.getKey("/Type").isNameAndEquals("/Page") &&
           node.getKey("/Kids").isArray();
}

bool SameObject(QPDFObjectHandle a, QPDFObjectHandle b) {
    return a.isIndirect() && b.isIndirect() && a.getObjGen() == b.getObjGen();
}

// Looks `key` up in the name tree rooted at `root`, descending by /Limits; null when absent.
QPDFObjectHandle FindInNameTree(QPDFObjectHandle root, const std::string& key) {
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle node = root;
    for (int depth = 0; depth < MaxClimb && node.isDictionary(); ++depth) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
            break;
        }
        QPDFObjectHandle names = node.getKey("/Names");
        if (names.isArray()) {
            int n = names.getArrayNItems();
            for (int i = 0; i + 1 < n; i += 2) {
                QPDFObjectHandle name = names.getArrayItem(i);
                if (name.isString() && name.getStringValue() == key) {
                    return names.getArrayItem(i + 1);
                }
            }
            return QPDFObjectHandle::newNull();
        }
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            break;
        }
        // Kids are ordered by their /Limits: search, then read through when that fails.
        auto covers = [&key](QPDFObjectHandle kid, int& order) {
            QPDFObjectHandle limits = kid.getKey("/Limits");
            if (!limits.isArray() || limits.getArrayNItems() != 2 ||
                !limits.getArrayItem(0).isString() || !limits.getArrayItem(1).isString()) {
                order = 0;
                return false;
            }
            order = key < limits.getArrayItem(0).getStringValue()   ? -1
                    : key > limits.getArrayItem(1).getStringValue() ? 1
                                                                    : 0;
            return order == 0;
        };
        QPDFObjectHandle next = QPDFObjectHandle::newNull();
        int lo = 0;
        int hi = kids.getArrayNItems();
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            int order = 0;
            QPDFObjectHandle kid = kids.getArrayItem(mid);
            if (covers(kid, order)) {
                next = kid;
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
        if (next.isNull()) {
            for (auto& kid : kids.aitems()) {
                int order = 0;
                if (covers(kid, order)) {
                    next = kid;
                    break;
                }
            }
        }
        node = next;
    }
    return QPDFObjectHandle::newNull();
}

} // namespace

QPDFObjectHandle TDestinationResolver::DestinationOf(QPDFObjectHandle item) {
    if (!item.isDictionary()) {
        return QPDFObjectHandle::newNull();
    }
    QPDFObjectHandle destination = item.getKey("/Dest");
    if (!destination.isNull()) {
        return destination;
    }
    QPDFObjectHandle action = item.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
        destination = action.getKey("/D");
        // A go-to action without a destination goes nowhere: report it as an unknown name.
        return destination.isNull() ? QPDFObjectHandle::newString("") : destination;
    }
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle TDestinationResolver::LookUp(const std::string& name) {
    QPDFObjectHandle root = Source.getRoot();
    QPDFObjectHandle found = FindInNameTree(root.getKey("/Names").getKey("/Dests"), name);
    if (found.isNull()) {
        QPDFObjectHandle dests = root.getKey("/Dests");
        if (dests.isDictionary()) {
            found = dests.getKey("/" + name);
        }
    }
    return found;
}

QPDFObjectHandle TDestinationResolver::Explicit(QPDFObjectHandle destination) {
    for (int hops = 0; hops < 4; ++hops) {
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

int64_t TDestinationResolver::KidOffset(QPDFObjectHandle node, QPDFObjGen kid) {
    // Where each kid's pages begin within the node, read as far as the questions so far needed
    // (a kid's /Count is read only when a later kid is asked about); a kid seen twice keeps its
    // first place.
    TKidOffsets& known = Offsets[node.getObjGen()];
    if (auto at = known.Offsets.find(kid); at != known.Offsets.end()) {
        return at->second;
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    int n = kids.getArrayNItems();
    if (known.Next == 0) {
        QPDFObjectHandle count = node.getKey("/Count");
        known.Flat = count.isInteger() && count.getIntValue() == n;
    }
    while (known.Next < n && !known.Broken) {
        QPDFObjectHandle item = kids.getArrayItem(known.Next++);
        int64_t offset = known.Offset;
        if (known.Flat) {
            ++known.Offset;
        } else if (IsTreeNode(item)) {
            QPDFObjectHandle below = item.getKey("/Count");
            if (!below.isInteger() || below.getIntValue() < 0) {
                known.Broken = true; // the counts cannot be trusted: no later kid can be placed
                break;
            }
            known.Offset += below.getIntValue();
        } else if (item.isDictionary()) {
            ++known.Offset;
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

int64_t TDestinationResolver::PageIndex(QPDFObjectHandle page) {
    if (!page.isDictionary() || IsTreeNode(page)) {
        return -1;
    }
    std::set<QPDFObjGen> seen;
    int64_t index = 0;
    QPDFObjectHandle child = page;
    for (int climb = 0; climb < MaxClimb; ++climb) {
        QPDFObjectHandle parent = child.getKey("/Parent");
        if (!parent.isIndirect() || !IsTreeNode(parent) ||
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
        index += offset;
        if (SameObject(parent, Source.getRoot().getKey("/Pages"))) {
            return index;
        }
        child = parent;
    }
    return -1;
}

} // namespace quorvix
