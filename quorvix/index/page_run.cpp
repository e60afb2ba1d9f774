#include "quorvix/index/page_run.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/limits.h"
#include "quorvix/trace.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

// The attributes a page inherits, as far as the walk has come.
struct TInherited {
    TValue Resources;
    TValue MediaBox;
    TValue CropBox;
    TValue Rotate;
};

TInherited Merge(const TInherited& outer, const TValue& node) {
    TInherited result = outer;
    auto take = [&node](const char* key, TValue& slot) {
        const TValue& value = node.Get(key);
        if (!value.IsNull()) {
            slot = value;
        }
    };
    take("Resources", result.Resources);
    take("MediaBox", result.MediaBox);
    take("CropBox", result.CropBox);
    take("Rotate", result.Rotate);
    return result;
}

TSourcePage MakePage(const TValue& page, TValue value, int64_t number,
                     const TInherited& inherited) {
    TInherited all = Merge(inherited, value);
    return TSourcePage{page,         std::move(value), number,    all.Resources,
                       all.MediaBox, all.CropBox,      all.Rotate};
}

size_t KidCount(const TValue& kids) {
    return kids.IsArray() ? kids.Items().size() : 0;
}

// Thrown inside this file when the tree does not hold what its counts say.
struct TTreeLies {};

struct TFrame {
    TValue Node; // its value
    TValue Kids;
    size_t Next = 0;
    TInherited Inherited;
    TValue Ref; // the node as its parent names it
};

// The fast walk: trusts /Count to skip subtrees, checks every node it enters.
class TCountDescent {
public:
    TCountDescent(TDocument& document, const TValue& root) : Document(document) {
        Enter(root, TInherited{});
    }

    // Skips `skip` pages, by /Count where it can.
    void Skip(int64_t skip) { Skipping = skip; }

    // Returns the next page in order, or false at the end of the tree.
    bool Next(TSourcePage& page, int64_t number) {
        while (!Frames.empty()) {
            TFrame& frame = Frames.back();
            size_t kidCount = KidCount(frame.Kids);
            if (frame.Next >= kidCount) {
                if (frame.Ref.IsReference()) {
                    Ancestors.erase(frame.Ref.Ref());
                }
                Frames.pop_back();
                continue;
            }
            // A node whose /Count equals its number of kids is read as flat: kid i is page i.
            // The kid actually taken is checked to be a page.
            if (Skipping > 0 && frame.Next == 0) {
                TValue nodeCount = Document.Resolve(frame.Node.Get("Count"));
                if (nodeCount.IsInteger() &&
                    nodeCount.AsInteger() == static_cast<int64_t>(kidCount) &&
                    Skipping < static_cast<int64_t>(kidCount)) {
                    frame.Next = static_cast<size_t>(Skipping);
                    Skipping = 0;
                    TValue kid = Document.Resolve(frame.Kids.Items()[frame.Next]);
                    if (!kid.IsDictionary() || IsPageTreeNode(Document, kid)) {
                        throw TTreeLies{};
                    }
                }
            }
            TValue kid = frame.Kids.Items()[frame.Next++];
            TValue value = Document.Resolve(kid);
            if (!value.IsDictionary()) {
                continue; // not a page: left out, as readers do
            }
            if (IsPageTreeNode(Document, value)) {
                TValue pagesBelow = Document.Resolve(value.Get("Count"));
                if (!pagesBelow.IsInteger() || pagesBelow.AsInteger() < 0) {
                    throw TTreeLies{};
                }
                if (Skipping >= pagesBelow.AsInteger()) {
                    Skipping -= pagesBelow.AsInteger();
                    continue;
                }
                TInherited outer = frame.Inherited;
                Enter(kid, outer);
                continue;
            }
            if (Skipping > 0) {
                --Skipping;
                continue;
            }
            page = MakePage(kid, std::move(value), number, frame.Inherited);
            return true;
        }
        return false;
    }

private:
    void Enter(const TValue& node, const TInherited& outer) {
        if (Frames.size() >= static_cast<size_t>(MaxTreeDepth)) {
            throw TQuorvixError(QUORVIX_E_LIMITS);
        }
        if (node.IsReference() && !Ancestors.insert(node.Ref()).second) {
            throw TTreeLies{};
        }
        TValue value = Document.Resolve(node);
        TValue kids = Document.Resolve(value.Get("Kids"));
        CheckCounts(value, kids);
        TInherited inherited = Merge(outer, value);
        Frames.push_back(TFrame{std::move(value), std::move(kids), 0, std::move(inherited), node});
    }

    // Skipping a kid by its /Count is sound only where the counts of the node's kids add up to
    // its own (a page counts 1): one kid's wrong count moves every page after it. A node with as
    // many kids as its /Count is read as flat without reading its kids; the kid taken is checked.
    void CheckCounts(const TValue& node, const TValue& kids) {
        TValue count = Document.Resolve(node.Get("Count"));
        size_t kidCount = KidCount(kids);
        if (!count.IsInteger()) {
            throw TTreeLies{};
        }
        if (count.AsInteger() == static_cast<int64_t>(kidCount)) {
            return;
        }
        int64_t sum = 0;
        for (size_t i = 0; i < kidCount; ++i) {
            TValue kid = Document.Resolve(kids.Items()[i]);
            if (!kid.IsDictionary()) {
                continue; // left out, as Next leaves it out
            }
            int64_t pages = 1;
            if (IsPageTreeNode(Document, kid)) {
                TValue below = Document.Resolve(kid.Get("Count"));
                if (!below.IsInteger() || below.AsInteger() < 0) {
                    throw TTreeLies{};
                }
                pages = below.AsInteger();
            }
            if (!AddWithin(sum, pages)) {
                throw TTreeLies{};
            }
        }
        if (sum != count.AsInteger()) {
            throw TTreeLies{};
        }
    }

    TDocument& Document;
    std::vector<TFrame> Frames;
    std::set<TRef> Ancestors;
    int64_t Skipping = 0;
};

TPageRun DescendByCount(TDocument& document, const TValue& root, int64_t first, int64_t count) {
    TValue rootCount = document.ResolveKey(root, "Count");
    if (!rootCount.IsInteger() || rootCount.AsInteger() < 0) {
        throw TTreeLies{};
    }
    TPageRun run;
    run.TotalPages = rootCount.AsInteger();
    if (first > run.TotalPages) {
        throw TTreeLies{}; // an error only when the whole tree agrees
    }
    int64_t wanted = std::min(count, run.TotalPages - first + 1);
    TCountDescent descent(document, root);
    descent.Skip(first - 1);
    TSourcePage page;
    while (static_cast<int64_t>(run.Pages.size()) < wanted) {
        if (!descent.Next(page, first + static_cast<int64_t>(run.Pages.size()))) {
            throw TTreeLies{};
        }
        run.Pages.push_back(std::move(page));
    }
    if (wanted < count && descent.Next(page, 0)) {
        throw TTreeLies{}; // there are pages after the last one
    }
    return run;
}

// The slow walk: every node once, in order, counting the pages it really holds. `visit` gets
// each page with its number; it returns false to stop the walk.
template <typename TVisit>
bool WalkWholeTree(TDocument& document, const TValue& root, bool inherit, TVisit&& visit) {
    std::vector<TFrame> frames;
    std::set<TRef> seen;
    if (root.IsReference()) {
        seen.insert(root.Ref());
    }
    TValue rootValue = document.Resolve(root);
    TValue rootKids = document.Resolve(rootValue.Get("Kids"));
    TInherited rootInherited = inherit ? Merge(TInherited{}, rootValue) : TInherited{};
    frames.push_back(
        TFrame{std::move(rootValue), std::move(rootKids), 0, std::move(rootInherited), root});
    int64_t number = 0;
    while (!frames.empty()) {
        TFrame& frame = frames.back();
        if (frame.Next >= KidCount(frame.Kids)) {
            frames.pop_back();
            continue;
        }
        TValue kid = frame.Kids.Items()[frame.Next++];
        TValue value = document.Resolve(kid);
        if (!value.IsDictionary() || (kid.IsReference() && !seen.insert(kid.Ref()).second)) {
            continue;
        }
        if (IsPageTreeNode(document, value)) {
            if (frames.size() >= static_cast<size_t>(MaxTreeDepth)) {
                return false;
            }
            TInherited inherited = inherit ? Merge(frame.Inherited, value) : TInherited{};
            TValue kids = document.Resolve(value.Get("Kids"));
            frames.push_back(
                TFrame{std::move(value), std::move(kids), 0, std::move(inherited), kid});
            continue;
        }
        ++number;
        if (!visit(kid, std::move(value), number, frames.back().Inherited)) {
            break;
        }
    }
    return true;
}

} // namespace

TPageRun FindPageRun(TDocument& document, int64_t first, int64_t count) {
    TValue catalog = document.Catalog();
    TValue root = catalog.Get("Pages");
    if (!IsPageTreeNode(document, root)) {
        throw TQuorvixError(QUORVIX_E_DAMAGED);
    }
    try {
        return DescendByCount(document, root, first, count);
    } catch (const TTreeLies&) {
        QUORVIX_COVERAGE("page tree counts lie");
    }
    TPageRun run;
    bool complete = WalkWholeTree(
        document, root, true,
        [&](const TValue& kid, TValue value, int64_t number, const TInherited& inherited) {
            if (number >= first && number - first < count) {
                run.Pages.push_back(MakePage(kid, std::move(value), number, inherited));
            }
            run.TotalPages = number;
            return true;
        });
    if (!complete) {
        throw TQuorvixError(QUORVIX_E_LIMITS);
    }
    return run;
}

int64_t CountPages(TDocument& document, TValue* firstPage) {
    TValue root = document.Catalog().Get("Pages");
    if (!IsPageTreeNode(document, root)) {
        return -1;
    }
    int64_t pages = 0;
    bool complete = WalkWholeTree(
        document, root, false, [&](const TValue& kid, TValue, int64_t number, const TInherited&) {
            if (number == 1 && firstPage != nullptr) {
                *firstPage = kid;
            }
            pages = number;
            return true;
        });
    return complete ? pages : -1;
}

} // namespace quorvix
