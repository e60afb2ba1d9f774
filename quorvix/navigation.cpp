/*
 * Carries the document-level parts of a big file over to the index of a page run: outline, page
 * labels, form and document information. Each part is read from the source, cut down to the run,
 * copied through the shared TObjectCopier and hung on the index's catalog or trailer. What the
 * copier knows of the copied pages decides which outline targets are local; other targets become
 * remote actions into the big file. The form takes two calls, since its field tree must be cut
 * down before the pages are copied and its dictionary built after.
 */
#include "quorvix/navigation.h"

#include <algorithm>
#include <map>
#include <set>

namespace quorvix {
namespace {

// Bounds the items read of one sibling list; the total of kept candidates is checked against it
// only between lists.
constexpr size_t MaxOutlineItems = 1000000;
constexpr size_t MaxTreeEntries = 1000000;
// Bounds the climb from a widget through /Parent.
constexpr int MaxFieldDepth = 4096;

// The name goes in twice: /UF holds it as Unicode text, /F as a plain string for readers that do
// not know /UF.
QPDFObjectHandle FileSpec(const std::string& name) {
    QPDFObjectHandle fileSpec = QPDFObjectHandle::newDictionary();
    fileSpec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    fileSpec.replaceKey("/F", QPDFObjectHandle::newString(name));
    fileSpec.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
    return fileSpec;
}

} // namespace

// Item 0 of the source destination is a page of the source, of no use in another file, so a page
// number replaces it; a destination without a view gets /Fit.
QPDFObjectHandle RemoteGoTo(const TBigFile& big, int64_t pageIndex, QPDFObjectHandle destination) {
    QPDFObjectHandle remote = QPDFObjectHandle::newArray();
    remote.appendItem(QPDFObjectHandle::newInteger(pageIndex));
    if (destination.isArray() && destination.getArrayNItems() > 1) {
        int n = destination.getArrayNItems();
        for (int i = 1; i < n; ++i) {
            remote.appendItem(destination.getArrayItem(i));
        }
    } else {
        remote.appendItem(QPDFObjectHandle::newName("/Fit"));
    }
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/GoToR"));
    action.replaceKey("/F", FileSpec(big.Name));
    action.replaceKey("/D", remote);
    return action;
}

// Kind moves from None to Nowhere to its final value as each lookup succeeds, so an early return
// leaves the right answer. The copied pages are asked first: a page that is in the index is Local
// even though the big file has it too.
TTarget ResolveTarget(QPDFObjectHandle item, TDestinationResolver& resolver,
                      const TObjectCopier& copier, const TBigFile& big, bool wantPageIndex) {
    TTarget target;
    QPDFObjectHandle destination = resolver.DestinationOf(item);
    if (resolver.Read(destination).isNull()) {
        return target;
    }
    target.Kind = TTarget::Nowhere;
    QPDFObjectHandle explicitDestination = resolver.Explicit(destination);
    if (explicitDestination.isNull()) {
        return target;
    }
    QPDFObjectHandle page = explicitDestination.getArrayItem(0);
    target.Destination = explicitDestination;
    if (!copier.TargetPage(page).isNull()) {
        target.Kind = TTarget::Local;
        return target;
    }
    if (!wantPageIndex) {
        target.Kind = TTarget::Remote; // to be confirmed by FindPageIndex
        return target;
    }
    FindPageIndex(target, resolver, big);
    return target;
}

void FindPageIndex(TTarget& target, TDestinationResolver& resolver, const TBigFile& big) {
    QPDFObjectHandle page = target.Destination.getArrayItem(0);
    QPDFObjectHandle number = resolver.Read(page);
    // The first item of a destination may be a page number instead of a page object; a number is
    // taken as it is, and a page has to be looked up.
    int64_t index = number.isInteger() ? number.getIntValue() : resolver.PageIndex(page);
    target.Kind = TTarget::Nowhere;
    if (index >= 0 && index < big.TotalPages) {
        target.Kind = TTarget::Remote;
        target.PageIndex = index;
    }
}

// Outline.

namespace {

// One outline item that may enter the index. Parent and Children are positions in the vector of
// nodes, not pointers, because the vector moves its nodes as it grows; a Parent of -1 marks a
// top-level item. Copy stays null until the item is made in the index.
struct TOutlineNode {
    QPDFObjectHandle Source;
    int Parent = -1;
    std::vector<int> Children;
    TTarget Target;
    bool Kept = false;
    bool Open = false;
    int64_t Visible = 0; // descendants shown when this item is open
    QPDFObjectHandle Copy = QPDFObjectHandle::newNull();
};

} // namespace

// Sibling lists longer than this are searched, not read through: bookmarks follow the order of
// the pages, so only the items around the run can lead into it.
constexpr size_t OutlineSearchFrom = 8;
// While a list is read, every this many items one is placed against the run.
constexpr size_t OutlineProbeEvery = 32;

void CopyOutline(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                 TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run) {
    // Works in three passes: gather candidate items list by list, decide from the leaves up which
    // are kept, then make the kept ones and link them. The page range is needed first, so an empty
    // run ends here.
    if (run.Pages.empty()) {
        return;
    }
    int64_t firstIndex = run.Pages.front().Number - 1;
    int64_t lastIndex = run.Pages.back().Number - 1;
    QPDFObjectHandle outlines = resolver.ReadKey(catalog, "/Outlines");
    if (!outlines.isDictionary()) {
        return;
    }
    std::vector<TOutlineNode> nodes;
    // Shared by all lists, so a /Next or /First that leads back to an indirect item already read
    // ends the chain instead of looping.
    std::set<QPDFObjGen> seen;
    std::vector<int> roots;
    struct TList {
        int Parent;
        QPDFObjectHandle First;
    };
    // Lists still to be read, each with the node it belongs to. A list is pushed only after its
    // parent has become a node, so parents stand before their children in the vector.
    std::vector<TList> lists{{-1, outlines.getKey("/First")}};
    while (!lists.empty() && nodes.size() < MaxOutlineItems) {
        TList list = lists.back();
        lists.pop_back();
        std::vector<QPDFObjectHandle> items;
        // Where the page each item leads to lies against the run (-1 before it, 0 in it, 1 after
        // it), found when first asked; Nowhere for none.
        constexpr int Nowhere = TDestinationResolver::Unplaced;
        constexpr int NotAsked = 2;
        std::vector<TTarget> targets;
        std::vector<int> orders;
        auto orderOf = [&](size_t i) {
            // Resolving is costly, so it happens once per item and only on demand; page numbers
            // are not asked for, as the position against the run is enough here.
            if (orders[i] == NotAsked) {
                targets[i] = ResolveTarget(items[i], resolver, copier, big, false);
                orders[i] = Nowhere;
                if (targets[i].Kind == TTarget::Local) {
                    orders[i] = 0;
                } else if (targets[i].Kind == TTarget::Remote) {
                    QPDFObjectHandle page = targets[i].Destination.getArrayItem(0);
                    QPDFObjectHandle number = resolver.Read(page);
                    if (number.isInteger()) {
                        int64_t at = number.getIntValue();
                        // For a run of pages 101 to 150, the indexes are 100 to 149: a destination
                        // at 99 gives -1, at 149 gives 0 and at 150 gives 1.
                        orders[i] = at < 0            ? Nowhere
                                    : at < firstIndex ? -1
                                    : at > lastIndex  ? 1
                                                      : 0;
                    } else {
                        orders[i] =
                            resolver.PageOrder(page, run.Pages.front().Page, run.Pages.back().Page);
                    }
                }
            }
            return orders[i];
        };
        // Items are read through the resolver: qpdf would parse all of their object streams. A
        // list is a chain: reaching the run means reading every item before it, but once an item
        // leads past the run, so do all after it.
        for (QPDFObjectHandle ref = list.First, item = resolver.Read(ref);
             item.isDictionary() && items.size() < MaxOutlineItems &&
             (!ref.isIndirect() || seen.insert(ref.getObjGen()).second);
             ref = item.getKey("/Next"), item = resolver.Read(ref)) {
            items.push_back(item);
            targets.emplace_back();
            orders.push_back(NotAsked);
            // Tests the 32nd item, the 64th and so on; one that leads nowhere does not stop the
            // reading.
            if (items.size() % OutlineProbeEvery == 0 && orderOf(items.size() - 1) == 1) {
                break;
            }
        }
        // The first item whose page lies at `order` or later, skipping items that lead nowhere.
        auto firstFrom = [&](int order) {
            // A binary search that steps over unplaced items. When nothing from mid to hi has a
            // place, the search goes on below mid. For the orders -1, Nowhere, -1, 0, 1 and
            // `order` 0: mid 2 gives -1, so lo is 3; mid 4 gives 1, so hi is 4; mid 3 gives 0, so
            // hi is 3, the answer.
            size_t lo = 0;
            size_t hi = items.size();
            while (lo < hi) {
                size_t mid = lo + (hi - lo) / 2;
                size_t probe = mid;
                while (probe < hi && orderOf(probe) == Nowhere) {
                    ++probe;
                }
                if (probe < hi && orderOf(probe) < order) {
                    lo = probe + 1;
                } else {
                    hi = mid;
                }
            }
            return lo;
        };
        // Orders -1, 1, 1 give start 1 and firstFrom(1) also 1, yet the window is items 0 and 1:
        // the item before the run may have children in it, and so may the first one at or after
        // it.
        size_t start = firstFrom(0);
        size_t from = start > 0 ? start - 1 : 0; // its children may begin before the run
        size_t to = std::max(firstFrom(1), std::min(start + 1, items.size()));
        bool shortList = items.size() <= OutlineSearchFrom;
        if (shortList) {
            from = 0; // a short list is read through; only items around the run are entered
            to = items.size();
        }
        size_t enterFrom = start > 0 ? start - 1 : 0;
        size_t enterTo = std::max(firstFrom(1), std::min(start + 1, items.size()));
        for (size_t i = from; i < to; ++i) {
            bool enter = i >= enterFrom && i < enterTo;
            int order = orderOf(i); // also resolves the target of an item the search skipped
            // Outside the window, an item is taken only when it leads to a copied page itself, and
            // its children are not read. Inside, every item becomes a candidate, whatever its
            // target.
            if (!enter && (order == Nowhere || targets[i].Kind != TTarget::Local)) {
                continue;
            }
            int self = static_cast<int>(nodes.size());
            TOutlineNode node;
            node.Source = items[i];
            node.Parent = list.Parent;
            node.Target = targets[i];
            // Only the sign of the source's count is used, as the open state; the number would
            // include items that are dropped, so it is worked out anew.
            QPDFObjectHandle count = resolver.ReadKey(items[i], "/Count");
            node.Open = count.isInteger() && count.getIntValue() > 0;
            // The node must be in place before its position is recorded: the push may move the
            // parent, which is therefore looked up afterwards.
            nodes.push_back(node);
            (list.Parent < 0 ? roots : nodes[static_cast<size_t>(list.Parent)].Children)
                .push_back(self);
            if (enter) {
                lists.push_back(TList{self, items[i].getKey("/First")});
            }
        }
    }

    // Children come after their parents: decide from the last item back.
    for (size_t i = nodes.size(); i-- > 0;) {
        TOutlineNode& node = nodes[i];
        bool childKept = false;
        for (int child : node.Children) {
            const TOutlineNode& c = nodes[static_cast<size_t>(child)];
            if (c.Kept) {
                childKept = true;
                // A kept child shows itself, and its own descendants only when it is open: a leaf
                // and an open child with 3 visible give 1 + 4 = 5, but with that child closed, 2.
                node.Visible += 1 + (c.Open ? c.Visible : 0);
            }
        }
        // A remote item survives only as the ancestor of a local one.
        node.Kept = node.Target.Kind == TTarget::Local || childKept;
    }

    auto make = [&](TOutlineNode& node) {
        // The lookup put off while gathering is done now, for kept items only. It may turn the
        // target into Nowhere, and the item then stays as a bare heading without /Dest or /A.
        if (node.Target.Kind == TTarget::Remote) {
            FindPageIndex(node.Target, resolver, big);
        }
        QPDFObjectHandle item = QPDFObjectHandle::newDictionary();
        for (const char* key : {"/Title", "/C", "/F"}) {
            QPDFObjectHandle value = resolver.ReadKey(node.Source, key);
            if (!value.isNull()) {
                item.replaceKey(key, copier.Copy(value));
            }
        }
        if (node.Target.Kind == TTarget::Local) {
            item.replaceKey("/Dest", copier.Copy(node.Target.Destination));
        } else if (node.Target.Kind == TTarget::Remote) {
            item.replaceKey(
                "/A", copier.Copy(RemoteGoTo(big, node.Target.PageIndex, node.Target.Destination)));
        }
        if (!node.Children.empty() && node.Visible > 0) {
            // A negative count marks a closed item: 5 visible descendants are written as 5 when
            // open and -5 when closed.
            item.replaceKey("/Count",
                            QPDFObjectHandle::newInteger(node.Open ? node.Visible : -node.Visible));
        }
        node.Copy = index.makeIndirectObject(item);
    };
    // All copies are made before any is linked, since linking writes references between siblings
    // and to parents.
    for (auto& node : nodes) {
        if (node.Kept) {
            make(node);
        }
    }
    auto link = [&](QPDFObjectHandle parent, const std::vector<int>& children) {
        QPDFObjectHandle previous = QPDFObjectHandle::newNull();
        for (int child : children) {
            TOutlineNode& c = nodes[static_cast<size_t>(child)];
            // Dropped items are passed over, so their kept neighbours become direct siblings: of
            // A, B and C with B dropped, the /Next of A is C.
            if (!c.Kept) {
                continue;
            }
            c.Copy.replaceKey("/Parent", parent);
            if (previous.isNull()) {
                parent.replaceKey("/First", c.Copy);
            } else {
                previous.replaceKey("/Next", c.Copy);
                c.Copy.replaceKey("/Prev", previous);
            }
            parent.replaceKey("/Last", c.Copy);
            previous = c.Copy;
        }
    };
    QPDFObjectHandle root =
        index.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    link(root, roots);
    int64_t visible = 0;
    for (int r : roots) {
        const TOutlineNode& n = nodes[static_cast<size_t>(r)];
        if (n.Kept) {
            visible += 1 + (n.Open ? n.Visible : 0);
        }
    }
    for (auto& node : nodes) {
        if (node.Kept) {
            link(node.Copy, node.Children);
        }
    }
    // Each kept top-level item adds at least 1, so zero means that none was kept, and the index
    // gets no /Outlines.
    if (visible == 0) {
        return;
    }
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
    index.getRoot().replaceKey("/Outlines", root);
    QPDFObjectHandle mode = resolver.ReadKey(catalog, "/PageMode");
    // Set only once there is an outline to show; other page modes are not carried over.
    if (mode.isNameAndEquals("/UseOutlines")) {
        index.getRoot().replaceKey("/PageMode", mode.shallowCopy());
    }
}

// Page labels.

void CopyPageLabels(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                    const TPageRun& run) {
    QPDFObjectHandle tree = catalog.getKey("/PageLabels");
    if (!tree.isDictionary() || run.Pages.empty()) {
        return;
    }
    // Sorted by first page index, because the stack below visits the nodes of the number tree out
    // of order.
    std::map<int64_t, QPDFObjectHandle> ranges;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> todo{tree};
    size_t entries = 0;
    while (!todo.empty() && entries < MaxTreeEntries) {
        QPDFObjectHandle node = todo.back();
        todo.pop_back();
        // An indirect node met before is skipped, which ends cycles through /Kids.
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) {
            continue;
        }
        QPDFObjectHandle nums = node.getKey("/Nums");
        if (nums.isArray()) {
            int n = nums.getArrayNItems();
            // Keys and labels alternate; a last key without a label is ignored.
            for (int i = 0; i + 1 < n; i += 2, ++entries) {
                QPDFObjectHandle key = nums.getArrayItem(i);
                QPDFObjectHandle label = nums.getArrayItem(i + 1);
                if (key.isInteger() && key.getIntValue() >= 0 && label.isDictionary()) {
                    ranges[key.getIntValue()] = label;
                }
            }
        }
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (kids.isArray()) {
            for (auto& kid : kids.aitems()) {
                todo.push_back(kid);
            }
        }
    }
    int64_t first = run.Pages.front().Number - 1;
    int64_t last = run.Pages.back().Number - 1;
    auto label = [&](QPDFObjectHandle range, int64_t offset) {
        QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
        for (const char* key : {"/S", "/P"}) {
            QPDFObjectHandle value = range.getKey(key);
            if (!value.isNull()) {
                result.replaceKey(key, copier.Copy(value));
            }
        }
        QPDFObjectHandle start = range.getKey("/St");
        // The first label number defaults to 1. For a range from index 10 with /St 5, a run
        // starting at index 14 has offset 4 and so starts at 9.
        int64_t st = start.isInteger() && start.getIntValue() > 0 ? start.getIntValue() : 1;
        result.replaceKey("/St", QPDFObjectHandle::newInteger(st + offset));
        return result;
    };
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    // The range before this one covers the run's first page. With ranges at 0, 10 and 40 and a run
    // over indexes 14 to 49, this is 40: the range at 10 becomes entry 0 with offset 4, and the
    // one at 40 becomes entry 26 with its own start.
    auto covering = ranges.upper_bound(first);
    if (covering == ranges.begin()) {
        // No range reaches the first page, so the pages are numbered by their place in the big
        // file: first index 14 is labelled 15. A number tree needs an entry for 0.
        nums.appendItem(QPDFObjectHandle::newInteger(0));
        nums.appendItem(QPDFObjectHandle::parse("<< /S /D >>"));
        nums.getArrayItem(1).replaceKey("/St", QPDFObjectHandle::newInteger(first + 1));
    } else {
        auto range = std::prev(covering);
        nums.appendItem(QPDFObjectHandle::newInteger(0));
        nums.appendItem(label(range->second, first - range->first));
    }
    for (auto it = covering; it != ranges.end() && it->first <= last; ++it) {
        nums.appendItem(QPDFObjectHandle::newInteger(it->first - first));
        nums.appendItem(label(it->second, 0));
    }
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", nums);
    index.getRoot().replaceKey("/PageLabels", labels);
}

// Forms.

std::vector<QPDFObjectHandle> PrepareForm(QPDF& source, QPDFObjectHandle catalog,
                                          TObjectCopier& copier,
                                          const std::vector<QPDFObjectHandle>& widgets) {
    std::vector<QPDFObjectHandle> fields;
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (!form.isDictionary() || widgets.empty()) {
        return fields;
    }
    // The widgets and all fields above them, found by climbing /Parent from each widget. A direct
    // object has no number to be recorded by, so the climb stops there.
    std::set<QPDFObjGen> needed;
    std::vector<QPDFObjectHandle> tops;
    for (auto widget : widgets) {
        QPDFObjectHandle node = widget;
        for (int depth = 0; depth < MaxFieldDepth && node.isDictionary() && node.isIndirect();
             ++depth) {
            // A node already recorded has had the rest of its chain climbed: a second widget of
            // the same field stops at that field, and its top is listed once. This also ends a
            // cycle of parents.
            if (!needed.insert(node.getObjGen()).second) {
                break;
            }
            QPDFObjectHandle parent = node.getKey("/Parent");
            if (!parent.isDictionary()) {
                tops.push_back(node);
                break;
            }
            node = parent;
        }
    }
    for (const QPDFObjGen& og : needed) {
        QPDFObjectHandle node = source.getObject(og);
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray()) {
            continue;
        }
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (auto& kid : kids.aitems()) {
            // A kid that is no ancestor of a kept widget, nor one itself, is cut; left in, it
            // would draw its pageless field into the index.
            if (kid.isIndirect() && needed.count(kid.getObjGen()) != 0) {
                kept.appendItem(kid);
            }
        }
        copier.OverrideKey(og, "/Kids", kept);
    }
    // Top-level fields in the form's own order, then any it failed to list.
    std::set<QPDFObjGen> listed;
    QPDFObjectHandle all = form.getKey("/Fields");
    if (all.isArray()) {
        for (auto& field : all.aitems()) {
            // Fields without a kept widget are left out, and one listed twice is taken once.
            if (field.isIndirect() && needed.count(field.getObjGen()) != 0 &&
                listed.insert(field.getObjGen()).second) {
                fields.push_back(field);
            }
        }
    }
    for (auto& top : tops) {
        if (listed.insert(top.getObjGen()).second) {
            fields.push_back(top);
        }
    }
    return fields;
}

void CopyForm(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
              const std::vector<QPDFObjectHandle>& fields) {
    QPDFObjectHandle form = catalog.getKey("/AcroForm");
    if (!form.isDictionary() || fields.empty()) {
        return;
    }
    // The fields are copied before the other keys are gone through, as the /CO entries are tested
    // against what has been copied.
    QPDFObjectHandle fieldArray = QPDFObjectHandle::newArray();
    for (auto field : fields) {
        fieldArray.appendItem(copier.Copy(field));
    }
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    for (auto& [key, value] : form.ditems()) {
        if (key == "/Fields" || key == "/XFA") {
            continue; // the fields are ours; an XFA form would describe all of the big file's
        }
        if (key == "/CO") {
            QPDFObjectHandle order = QPDFObjectHandle::newArray();
            if (value.isArray()) {
                for (auto& field : value.aitems()) {
                    // The calculation order keeps its sequence but names only fields that are in
                    // the index.
                    if (field.isIndirect() && copier.IsCopied(field.getObjGen())) {
                        order.appendItem(copier.Copy(field));
                    }
                }
            }
            result.replaceKey(key, order);
            continue;
        }
        result.replaceKey(key, copier.Copy(value));
    }
    result.replaceKey("/Fields", fieldArray);
    index.getRoot().replaceKey("/AcroForm", index.makeIndirectObject(result));
}

// Document information.

void CopyInfo(QPDF& source, QPDF& index, TObjectCopier& copier) {
    QPDFObjectHandle info = source.getTrailer().getKey("/Info");
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    if (info.isDictionary()) {
        for (const char* key : {"/Title", "/Author", "/Subject", "/Keywords"}) {
            QPDFObjectHandle value = info.getKey(key);
            // Entries that are not strings are dropped; without a usable /Info, the index still
            // gets its /Producer.
            if (value.isString()) {
                result.replaceKey(key, copier.Copy(value));
            }
        }
    }
    result.replaceKey("/Producer", QPDFObjectHandle::newString("Tarn_Quorvix libQuorvix"));
    index.getTrailer().replaceKey("/Info", index.makeIndirectObject(result));
}

} // namespace quorvix
