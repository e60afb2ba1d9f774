#include "quorvix/index/outline.h"

#include "quorvix/limits.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

// Sibling lists longer than this are searched, not read through: bookmarks follow the order of
// the pages, so only the items around the run can lead into it.
constexpr size_t OutlineSearchFrom = 8;
// While a list is read, every this many items one is placed against the run.
constexpr size_t OutlineProbeEvery = 32;

// One item of the big file's outline that the search entered.
struct TOutlineNode {
    TValue Source; // its value
    int Parent = -1;
    std::vector<int> Children;
    TTarget Target;
    bool Kept = false;
    bool Open = false;
    int64_t Visible = 0; // descendants shown when this item is open
    TRef Copy;           // the index's item, once kept
    TDictionary Item;    // what the index's item holds
};

// Where the page an item leads to lies against the run: before it, in it, after it, or nowhere.
constexpr int Before = -1;
constexpr int Within = 0;
constexpr int After = 1;
constexpr int Nowhere = TDestinationResolver::Unplaced;
constexpr int NotAsked = 2;

// Copies the outline in three steps: Collect finds the items that lead into the run and those
// above them, Decide keeps the ones that lead into the run or hold such an item, Write makes the
// index's items of them.
class TOutlineCopier {
public:
    TOutlineCopier(TDocument& document, TPdfWriter& writer, TCopier& copier,
                   TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run)
        : Document(document), Writer(writer), Copier(copier), Resolver(resolver), Big(big),
          Run(run), FirstIndex(run.Pages.front().Number - 1),
          LastIndex(run.Pages.back().Number - 1) {}

    void Collect(const TValue& outlines);
    void Decide();
    TValue Write();

private:
    // One list of sibling items, as far as it has been read. What it keeps of an item is little
    // (its reference, read again when it is needed), so that a chain of a million items costs
    // tens of megabytes, not the values of all of them.
    struct TSiblings {
        int Parent = -1;
        std::vector<TValue> Items;         // as the chain names them: a reference, or the item
        std::map<size_t, TTarget> Targets; // of the items OrderOf was asked about
        std::vector<int8_t> Orders;        // NotAsked until OrderOf is asked
    };

    // Reads the chain of items from `first` on. A list is a chain: reaching the run means reading
    // every item before it, but once an item leads past the run, so do all after it; every
    // OutlineProbeEvery-th item is placed to find that out.
    void ReadSiblings(const TValue& first, TSiblings& list);
    // Where item `i` of `list` leads against the run (resolving its target when first asked).
    int OrderOf(TSiblings& list, size_t i);
    // The first item whose page lies at `order` or later, skipping items that lead nowhere.
    size_t FirstFrom(TSiblings& list, int order);
    // Adds the nodes of `list` that the index may keep: the items around the run, whose children
    // are read in turn, and in a short list any other item that leads into the run.
    void Enter(TSiblings& list);
    // Fills the index's item of `node`, all but its links to other items.
    void Make(TOutlineNode& node);
    // Chains the kept ones of `children` under `parent` (the item `parentItem` of the index).
    void Link(TRef parent, TDictionary& parentItem, const std::vector<int>& children);

    TDocument& Document;
    TPdfWriter& Writer;
    TCopier& Copier;
    TDestinationResolver& Resolver;
    const TBigFile& Big;
    const TPageRun& Run;
    int64_t FirstIndex;
    int64_t LastIndex;
    std::vector<TOutlineNode> Nodes;
    std::vector<int> Roots;
    std::set<TRef> Seen;
    std::vector<std::pair<int, TValue>> Lists; // parent, first item: still to be read
};

void TOutlineCopier::Collect(const TValue& outlines) {
    Lists.emplace_back(-1, outlines.Get("First"));
    while (!Lists.empty() && Nodes.size() < MaxOutlineItems) {
        auto [parent, first] = std::move(Lists.back());
        Lists.pop_back();
        TSiblings list;
        list.Parent = parent;
        ReadSiblings(first, list);
        Enter(list);
    }
}

void TOutlineCopier::ReadSiblings(const TValue& first, TSiblings& list) {
    TValue ref = first;
    TValue item = Document.Resolve(ref);
    while (item.IsDictionary() && list.Items.size() < MaxOutlineItems &&
           (!ref.IsReference() || Seen.insert(ref.Ref()).second)) {
        TValue next = item.Get("Next");
        list.Items.push_back(ref.IsReference() ? std::move(ref) : std::move(item));
        list.Orders.push_back(NotAsked);
        if (list.Items.size() % OutlineProbeEvery == 0 &&
            OrderOf(list, list.Items.size() - 1) == After) {
            break;
        }
        ref = std::move(next);
        item = Document.Resolve(ref);
    }
}

int TOutlineCopier::OrderOf(TSiblings& list, size_t i) {
    if (list.Orders[i] != NotAsked) {
        return list.Orders[i];
    }
    TTarget& target = list.Targets[i];
    target = ResolveTarget(list.Items[i], Resolver, Copier, Big, false);
    int order = Nowhere;
    if (target.Kind == TTarget::Local) {
        order = Within;
    } else if (target.Kind == TTarget::Remote) {
        const TValue& page = target.Destination.Items()[0];
        TValue number = Document.Resolve(page);
        if (number.IsInteger()) {
            int64_t at = number.AsInteger();
            order = at < 0 ? Nowhere : at < FirstIndex ? Before : at > LastIndex ? After : Within;
        } else {
            order = Resolver.PageOrder(page, Run.Pages.front().Page, Run.Pages.back().Page);
        }
    }
    list.Orders[i] = static_cast<int8_t>(order); // -2 to 2
    return order;
}

size_t TOutlineCopier::FirstFrom(TSiblings& list, int order) {
    size_t lo = 0;
    size_t hi = list.Items.size();
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        size_t probe = mid;
        while (probe < hi && OrderOf(list, probe) == Nowhere) {
            ++probe;
        }
        if (probe < hi && OrderOf(list, probe) < order) {
            lo = probe + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void TOutlineCopier::Enter(TSiblings& list) {
    size_t count = list.Items.size();
    size_t start = FirstFrom(list, Within);
    // The item before the first one in the run: its children may begin before the run.
    size_t enterFrom = start > 0 ? start - 1 : 0;
    size_t enterTo = std::max(FirstFrom(list, After), std::min(start + 1, count));
    // A short list is read through; only items around the run are entered.
    bool shortList = count <= OutlineSearchFrom;
    size_t from = shortList ? 0 : enterFrom;
    size_t to = shortList ? count : enterTo;
    for (size_t i = from; i < to; ++i) {
        bool enter = i >= enterFrom && i < enterTo;
        int order = OrderOf(list, i); // also resolves the target of an item the search skipped
        if (!enter && (order == Nowhere || list.Targets[i].Kind != TTarget::Local)) {
            continue;
        }
        int self = static_cast<int>(Nodes.size());
        TOutlineNode node;
        node.Source = Document.Resolve(list.Items[i]);
        node.Parent = list.Parent;
        node.Target = list.Targets[i];
        TValue itemCount = Document.Resolve(node.Source.Get("Count"));
        node.Open = itemCount.IsInteger() && itemCount.AsInteger() > 0;
        Nodes.push_back(std::move(node));
        (list.Parent < 0 ? Roots : Nodes[static_cast<size_t>(list.Parent)].Children)
            .push_back(self);
        if (enter) {
            Lists.emplace_back(self, Nodes.back().Source.Get("First"));
        }
    }
}

void TOutlineCopier::Decide() {
    // Children come after their parents: decide from the last item back.
    for (size_t i = Nodes.size(); i-- > 0;) {
        TOutlineNode& node = Nodes[i];
        bool childKept = false;
        for (int child : node.Children) {
            const TOutlineNode& c = Nodes[static_cast<size_t>(child)];
            if (c.Kept) {
                childKept = true;
                node.Visible += 1 + (c.Open ? c.Visible : 0);
            }
        }
        node.Kept = node.Target.Kind == TTarget::Local || childKept;
    }
}

void TOutlineCopier::Make(TOutlineNode& node) {
    if (node.Target.Kind == TTarget::Remote) {
        FindPageIndex(node.Target, Resolver, Big);
    }
    for (const char* key : {"Title", "C", "F"}) {
        TValue value = Document.ResolveKey(node.Source, key);
        if (!value.IsNull()) {
            node.Item.Set(key, Copier.Copy(value));
        }
    }
    if (node.Target.Kind == TTarget::Local) {
        node.Item.Set("Dest", Copier.Copy(node.Target.Destination));
    } else if (node.Target.Kind == TTarget::Remote) {
        node.Item.Set("A",
                      Copier.Copy(RemoteGoTo(Big, node.Target.PageIndex, node.Target.Destination)));
    }
    if (!node.Children.empty() && node.Visible > 0) {
        node.Item.Set("Count", TValue::Integer(node.Open ? node.Visible : -node.Visible));
    }
}

void TOutlineCopier::Link(TRef parent, TDictionary& parentItem, const std::vector<int>& children) {
    TOutlineNode* previous = nullptr;
    for (int child : children) {
        TOutlineNode& c = Nodes[static_cast<size_t>(child)];
        if (!c.Kept) {
            continue;
        }
        c.Item.Set("Parent", TValue::Reference(parent));
        if (previous == nullptr) {
            parentItem.Set("First", TValue::Reference(c.Copy));
        } else {
            previous->Item.Set("Next", TValue::Reference(c.Copy));
            c.Item.Set("Prev", TValue::Reference(previous->Copy));
        }
        parentItem.Set("Last", TValue::Reference(c.Copy));
        previous = &c;
    }
}

TValue TOutlineCopier::Write() {
    int64_t visible = 0;
    for (int r : Roots) {
        const TOutlineNode& n = Nodes[static_cast<size_t>(r)];
        if (n.Kept) {
            visible += 1 + (n.Open ? n.Visible : 0);
        }
    }
    // Every kept item lies below a kept root: without one, nothing is kept.
    if (visible == 0) {
        return TValue();
    }
    TRef root = Writer.Reserve();
    for (auto& node : Nodes) {
        if (node.Kept) {
            node.Copy = Writer.Reserve();
        }
    }
    for (auto& node : Nodes) {
        if (node.Kept) {
            Make(node);
        }
    }
    TDictionary rootItem;
    rootItem.Set("Type", TValue::Name("Outlines"));
    Link(root, rootItem, Roots);
    for (auto& node : Nodes) {
        if (node.Kept) {
            Link(node.Copy, node.Item, node.Children);
        }
    }
    rootItem.Set("Count", TValue::Integer(visible));
    Writer.Write(root, TValue::Dictionary(std::move(rootItem)));
    for (auto& node : Nodes) {
        if (node.Kept) {
            Writer.Write(node.Copy, TValue::Dictionary(std::move(node.Item)));
        }
    }
    return TValue::Reference(root);
}

} // namespace

TValue CopyOutline(TDocument& document, const TValue& catalog, TPdfWriter& writer, TCopier& copier,
                   TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run) {
    if (run.Pages.empty()) {
        return TValue();
    }
    TValue outlines = document.ResolveKey(catalog, "Outlines");
    if (!outlines.IsDictionary()) {
        return TValue();
    }
    TOutlineCopier outline(document, writer, copier, resolver, big, run);
    outline.Collect(outlines);
    outline.Decide();
    return outline.Write();
}

TValue OutlinePageMode(TDocument& document, const TValue& catalog) {
    TValue mode = document.ResolveKey(catalog, "PageMode");
    return mode.IsName("UseOutlines") ? mode : TValue();
}

} // namespace quorvix
