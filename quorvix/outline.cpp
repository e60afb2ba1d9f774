#include "quorvix/outline.h"

#include <algorithm>
#include <set>
#include <vector>

namespace quorvix::qpdf_model {
namespace {

constexpr size_t MaxOutlineItems = 1000000;
// Sibling lists longer than this are searched, not read through: bookmarks follow the order of
// the pages, so only the items around the run can lead into it.
constexpr size_t OutlineSearchFrom = 8;
// While a list is read, every this many items one is placed against the run.
constexpr size_t OutlineProbeEvery = 32;

// One item of the big file's outline that the search entered.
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
    TOutlineCopier(QPDF& index, TObjectCopier& copier, TDestinationResolver& resolver,
                   const TBigFile& big, const TPageRun& run)
        : Index(index), Copier(copier), Resolver(resolver), Big(big), Run(run),
          FirstIndex(run.Pages.front().Number - 1), LastIndex(run.Pages.back().Number - 1) {}

    void Collect(QPDFObjectHandle outlines);
    void Decide();
    void Write(QPDFObjectHandle catalog);

private:
    // One list of sibling items, as far as it has been read.
    struct TSiblings {
        int Parent = -1;
        std::vector<QPDFObjectHandle> Items;
        std::vector<TTarget> Targets;
        std::vector<int> Orders; // NotAsked until OrderOf is asked
    };

    // Reads the chain of items from `first` on. A list is a chain: reaching the run means reading
    // every item before it, but once an item leads past the run, so do all after it; every
    // OutlineProbeEvery-th item is placed to find that out.
    void ReadSiblings(QPDFObjectHandle first, TSiblings& list);
    // Where item `i` of `list` leads against the run (resolving its target when first asked).
    int OrderOf(TSiblings& list, size_t i);
    // The first item whose page lies at `order` or later, skipping items that lead nowhere.
    size_t FirstFrom(TSiblings& list, int order);
    // Adds the nodes of `list` that the index may keep: the items around the run, whose children
    // are read in turn, and in a short list any other item that leads into the run.
    void Enter(TSiblings& list);
    // Makes the index's item of `node`.
    void Make(TOutlineNode& node);
    // Chains the kept ones of `children` under `parent`.
    void Link(QPDFObjectHandle parent, const std::vector<int>& children);

    QPDF& Index;
    TObjectCopier& Copier;
    TDestinationResolver& Resolver;
    const TBigFile& Big;
    const TPageRun& Run;
    int64_t FirstIndex;
    int64_t LastIndex;
    std::vector<TOutlineNode> Nodes;
    std::vector<int> Roots;
    std::set<QPDFObjGen> Seen;
    std::vector<std::pair<int, QPDFObjectHandle>> Lists; // parent, first item: still to be read
};

void TOutlineCopier::Collect(QPDFObjectHandle outlines) {
    Lists.emplace_back(-1, outlines.getKey("/First"));
    while (!Lists.empty() && Nodes.size() < MaxOutlineItems) {
        auto [parent, first] = Lists.back();
        Lists.pop_back();
        TSiblings list;
        list.Parent = parent;
        ReadSiblings(first, list);
        Enter(list);
    }
}

void TOutlineCopier::ReadSiblings(QPDFObjectHandle first, TSiblings& list) {
    // Items are read through the resolver: qpdf would parse all of their object streams.
    for (QPDFObjectHandle ref = first, item = Resolver.Read(ref);
         item.isDictionary() && list.Items.size() < MaxOutlineItems &&
         (!ref.isIndirect() || Seen.insert(ref.getObjGen()).second);
         ref = item.getKey("/Next"), item = Resolver.Read(ref)) {
        list.Items.push_back(item);
        list.Targets.emplace_back();
        list.Orders.push_back(NotAsked);
        if (list.Items.size() % OutlineProbeEvery == 0 &&
            OrderOf(list, list.Items.size() - 1) == After) {
            break;
        }
    }
}

int TOutlineCopier::OrderOf(TSiblings& list, size_t i) {
    int& order = list.Orders[i];
    if (order != NotAsked) {
        return order;
    }
    TTarget& target = list.Targets[i];
    target = ResolveTarget(list.Items[i], Resolver, Copier, Big, false);
    order = Nowhere;
    if (target.Kind == TTarget::Local) {
        order = Within;
    } else if (target.Kind == TTarget::Remote) {
        QPDFObjectHandle page = target.Destination.getArrayItem(0);
        QPDFObjectHandle number = Resolver.Read(page);
        if (number.isInteger()) {
            int64_t at = number.getIntValue();
            order = at < 0 ? Nowhere : at < FirstIndex ? Before : at > LastIndex ? After : Within;
        } else {
            order = Resolver.PageOrder(page, Run.Pages.front().Page, Run.Pages.back().Page);
        }
    }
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
        node.Source = list.Items[i];
        node.Parent = list.Parent;
        node.Target = list.Targets[i];
        QPDFObjectHandle itemCount = Resolver.ReadKey(list.Items[i], "/Count");
        node.Open = itemCount.isInteger() && itemCount.getIntValue() > 0;
        Nodes.push_back(node);
        (list.Parent < 0 ? Roots : Nodes[static_cast<size_t>(list.Parent)].Children)
            .push_back(self);
        if (enter) {
            Lists.emplace_back(self, list.Items[i].getKey("/First"));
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
    QPDFObjectHandle item = QPDFObjectHandle::newDictionary();
    for (const char* key : {"/Title", "/C", "/F"}) {
        QPDFObjectHandle value = Resolver.ReadKey(node.Source, key);
        if (!value.isNull()) {
            item.replaceKey(key, Copier.Copy(value));
        }
    }
    if (node.Target.Kind == TTarget::Local) {
        item.replaceKey("/Dest", Copier.Copy(node.Target.Destination));
    } else if (node.Target.Kind == TTarget::Remote) {
        item.replaceKey(
            "/A", Copier.Copy(RemoteGoTo(Big, node.Target.PageIndex, node.Target.Destination)));
    }
    if (!node.Children.empty() && node.Visible > 0) {
        item.replaceKey("/Count",
                        QPDFObjectHandle::newInteger(node.Open ? node.Visible : -node.Visible));
    }
    node.Copy = Index.makeIndirectObject(item);
}

void TOutlineCopier::Link(QPDFObjectHandle parent, const std::vector<int>& children) {
    QPDFObjectHandle previous = QPDFObjectHandle::newNull();
    for (int child : children) {
        TOutlineNode& c = Nodes[static_cast<size_t>(child)];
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
}

void TOutlineCopier::Write(QPDFObjectHandle catalog) {
    for (auto& node : Nodes) {
        if (node.Kept) {
            Make(node);
        }
    }
    QPDFObjectHandle root =
        Index.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
    Link(root, Roots);
    int64_t visible = 0;
    for (int r : Roots) {
        const TOutlineNode& n = Nodes[static_cast<size_t>(r)];
        if (n.Kept) {
            visible += 1 + (n.Open ? n.Visible : 0);
        }
    }
    for (auto& node : Nodes) {
        if (node.Kept) {
            Link(node.Copy, node.Children);
        }
    }
    if (visible == 0) {
        return;
    }
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
    Index.getRoot().replaceKey("/Outlines", root);
    QPDFObjectHandle mode = Resolver.ReadKey(catalog, "/PageMode");
    if (mode.isNameAndEquals("/UseOutlines")) {
        Index.getRoot().replaceKey("/PageMode", mode.shallowCopy());
    }
}

} // namespace

void CopyOutline(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                 TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run) {
    if (run.Pages.empty()) {
        return;
    }
    QPDFObjectHandle outlines = resolver.ReadKey(catalog, "/Outlines");
    if (!outlines.isDictionary()) {
        return;
    }
    TOutlineCopier outline(index, copier, resolver, big, run);
    outline.Collect(outlines);
    outline.Decide();
    outline.Write(catalog);
}

} // namespace quorvix::qpdf_model
