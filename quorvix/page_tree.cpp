#include "quorvix/page_tree.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/limits.h"

#include <set>
#include <utility>
#include <vector>

namespace quorvix::qpdf_model {
namespace {

// The attributes a page inherits, as far as the walk has come.
struct TInherited {
    QPDFObjectHandle Resources = QPDFObjectHandle::newNull();
    QPDFObjectHandle MediaBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle CropBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle Rotate = QPDFObjectHandle::newNull();
};

TInherited Merge(const TInherited& outer, QPDFObjectHandle node) {
    TInherited result = outer;
    auto take = [&node](const char* key, QPDFObjectHandle& slot) {
        QPDFObjectHandle value = node.getKey(key);
        if (!value.isNull()) {
            slot = value;
        }
    };
    take("/Resources", result.Resources);
    take("/MediaBox", result.MediaBox);
    take("/CropBox", result.CropBox);
    take("/Rotate", result.Rotate);
    return result;
}

TSourcePage MakePage(QPDFObjectHandle page, int64_t number, const TInherited& inherited) {
    TInherited all = Merge(inherited, page);
    return TSourcePage{page, number, all.Resources, all.MediaBox, all.CropBox, all.Rotate};
}

// Thrown inside this file when the tree does not hold what its counts say.
struct TTreeLies {};

struct TFrame {
    QPDFObjectHandle Node = QPDFObjectHandle::newNull(); // its value (read through the reader)
    QPDFObjectHandle Kids = QPDFObjectHandle::newNull();
    int Next = 0;
    TInherited Inherited;
    QPDFObjectHandle Ref = QPDFObjectHandle::newNull(); // the node as its parent names it
};

// The fast walk: trusts /Count to skip subtrees, checks every node it enters. Nodes and skipped
// kids are read through the reader: only the pages it returns are resolved by qpdf.
class TCountDescent {
public:
    TCountDescent(TObjectReader& reader, QPDFObjectHandle root) : Reader(reader) {
        Enter(root, TInherited{});
    }

    // Skips `skip` pages, by /Count where it can.
    void Skip(int64_t skip) { Skipping = skip; }

    // Returns the next page in order, or false at the end of the tree.
    bool Next(TSourcePage& page, int64_t number) {
        while (!Frames.empty()) {
            TFrame& frame = Frames.back();
            int kidCount = frame.Kids.getArrayNItems();
            if (frame.Next >= kidCount) {
                if (frame.Ref.isIndirect()) {
                    Ancestors.erase(frame.Ref.getObjGen());
                }
                Frames.pop_back();
                continue;
            }
            // A node whose /Count equals its number of kids is read as flat: kid i is page i.
            // The kid actually taken is checked to be a page.
            if (Skipping > 0 && frame.Next == 0) {
                QPDFObjectHandle nodeCount = Reader.ReadKey(frame.Node, "/Count");
                if (nodeCount.isInteger() && nodeCount.getIntValue() == kidCount &&
                    Skipping < kidCount) {
                    frame.Next = static_cast<int>(Skipping);
                    Skipping = 0;
                    QPDFObjectHandle kid = frame.Kids.getArrayItem(frame.Next);
                    if (!kid.isDictionary() || IsPageTreeNode(Reader, kid)) {
                        throw TTreeLies{};
                    }
                }
            }
            QPDFObjectHandle kid = frame.Kids.getArrayItem(frame.Next++);
            QPDFObjectHandle value = Reader.Read(kid);
            if (!value.isDictionary()) {
                continue; // not a page: left out, as readers do
            }
            if (IsPageTreeNode(Reader, value)) {
                QPDFObjectHandle pagesBelow = Reader.ReadKey(value, "/Count");
                if (!pagesBelow.isInteger() || pagesBelow.getIntValue() < 0) {
                    throw TTreeLies{};
                }
                if (Skipping >= pagesBelow.getIntValue()) {
                    Skipping -= pagesBelow.getIntValue();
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
            page = MakePage(kid, number, frame.Inherited);
            return true;
        }
        return false;
    }

private:
    void Enter(QPDFObjectHandle node, const TInherited& outer) {
        if (Frames.size() >= static_cast<size_t>(MaxTreeDepth)) {
            throw TQuorvixError(QUORVIX_E_LIMITS);
        }
        if (node.isIndirect() && !Ancestors.insert(node.getObjGen()).second) {
            throw TTreeLies{};
        }
        QPDFObjectHandle value = Reader.Read(node);
        QPDFObjectHandle kids = Reader.ReadKey(value, "/Kids");
        CheckCounts(value, kids);
        Frames.push_back(TFrame{value, kids, 0, Merge(outer, value), node});
    }

    // Skipping a kid by its /Count is sound only where the counts of the node's kids add up to
    // its own (a page counts 1): one kid's wrong count moves every page after it. A node with as
    // many kids as its /Count is read as flat without reading its kids; the kid taken is checked.
    void CheckCounts(QPDFObjectHandle node, QPDFObjectHandle kids) {
        QPDFObjectHandle count = Reader.ReadKey(node, "/Count");
        int kidCount = kids.getArrayNItems();
        if (!count.isInteger()) {
            throw TTreeLies{};
        }
        if (count.getIntValue() == kidCount) {
            return;
        }
        int64_t sum = 0;
        for (int i = 0; i < kidCount; ++i) {
            QPDFObjectHandle kid = Reader.Read(kids.getArrayItem(i));
            if (!kid.isDictionary()) {
                continue; // left out, as Next leaves it out
            }
            int64_t pages = 1;
            if (IsPageTreeNode(Reader, kid)) {
                QPDFObjectHandle below = Reader.ReadKey(kid, "/Count");
                if (!below.isInteger() || below.getIntValue() < 0) {
                    throw TTreeLies{};
                }
                pages = below.getIntValue();
            }
            if (!AddWithin(sum, pages)) {
                throw TTreeLies{};
            }
        }
        if (sum != count.getIntValue()) {
            throw TTreeLies{};
        }
    }

    TObjectReader& Reader;
    std::vector<TFrame> Frames;
    std::set<QPDFObjGen> Ancestors;
    int64_t Skipping = 0;
};

TPageRun DescendByCount(TObjectReader& reader, QPDFObjectHandle root, int64_t first,
                        int64_t count) {
    QPDFObjectHandle rootCount = reader.ReadKey(root, "/Count");
    if (!rootCount.isInteger() || rootCount.getIntValue() < 0) {
        throw TTreeLies{};
    }
    TPageRun run;
    run.TotalPages = rootCount.getIntValue();
    if (first > run.TotalPages) {
        throw TTreeLies{}; // an error only when the whole tree agrees
    }
    int64_t wanted = std::min(count, run.TotalPages - first + 1);
    TCountDescent descent(reader, root);
    descent.Skip(first - 1);
    TSourcePage page;
    while (static_cast<int64_t>(run.Pages.size()) < wanted) {
        if (!descent.Next(page, first + static_cast<int64_t>(run.Pages.size()))) {
            throw TTreeLies{};
        }
        run.Pages.push_back(page);
    }
    if (wanted < count && descent.Next(page, 0)) {
        throw TTreeLies{}; // there are pages after the last one
    }
    return run;
}

// The slow walk: every node once, in order, counting the pages it really holds.
TPageRun WalkWholeTree(TObjectReader& reader, QPDFObjectHandle root, int64_t first, int64_t count) {
    TPageRun run;
    std::vector<TFrame> frames;
    std::set<QPDFObjGen> seen;
    if (root.isIndirect()) {
        seen.insert(root.getObjGen());
    }
    frames.push_back(TFrame{root, root.getKey("/Kids"), 0, Merge(TInherited{}, root)});
    int64_t number = 0;
    while (!frames.empty()) {
        TFrame& frame = frames.back();
        if (frame.Next >= frame.Kids.getArrayNItems()) {
            frames.pop_back();
            continue;
        }
        QPDFObjectHandle kid = frame.Kids.getArrayItem(frame.Next++);
        if (!kid.isDictionary() || (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)) {
            continue;
        }
        if (IsPageTreeNode(reader, kid)) {
            if (frames.size() >= static_cast<size_t>(MaxTreeDepth)) {
                throw TQuorvixError(QUORVIX_E_LIMITS);
            }
            TInherited outer = frame.Inherited;
            frames.push_back(TFrame{kid, kid.getKey("/Kids"), 0, Merge(outer, kid)});
            continue;
        }
        ++number;
        if (number >= first && number - first < count) {
            run.Pages.push_back(MakePage(kid, number, frame.Inherited));
        }
    }
    run.TotalPages = number;
    return run;
}

} // namespace

bool IsPageTreeNode(TObjectReader& reader, QPDFObjectHandle node) {
    QPDFObjectHandle value = reader.Read(node);
    return value.isDictionary() && !reader.ReadKey(value, "/Type").isNameAndEquals("/Page") &&
           reader.ReadKey(value, "/Kids").isArray();
}

TPageRun FindPageRun(TObjectReader& reader, int64_t first, int64_t count) {
    QPDFObjectHandle catalog = reader.Catalog();
    QPDFObjectHandle root =
        catalog.isDictionary() ? catalog.getKey("/Pages") : QPDFObjectHandle::newNull();
    if (!IsPageTreeNode(reader, root)) {
        throw TQuorvixError(QUORVIX_E_DAMAGED);
    }
    try {
        return DescendByCount(reader, root, first, count);
    } catch (const TTreeLies&) {
        return WalkWholeTree(reader, root, first, count);
    }
}

int64_t CountPages(TObjectReader& reader, QPDFObjectHandle* firstPage) {
    QPDFObjectHandle catalog = reader.Catalog();
    QPDFObjectHandle root =
        catalog.isDictionary() ? catalog.getKey("/Pages") : QPDFObjectHandle::newNull();
    if (!IsPageTreeNode(reader, root)) {
        return -1;
    }
    std::vector<std::pair<QPDFObjectHandle, int>> kids; // each node's /Kids, and the next kid
    std::set<QPDFObjGen> seen;
    if (root.isIndirect()) {
        seen.insert(root.getObjGen());
    }
    kids.emplace_back(reader.ReadKey(root, "/Kids"), 0);
    int64_t pages = 0;
    while (!kids.empty()) {
        auto& [array, next] = kids.back();
        if (next >= array.getArrayNItems()) {
            kids.pop_back();
            continue;
        }
        QPDFObjectHandle kid = array.getArrayItem(next++);
        QPDFObjectHandle value = reader.Read(kid);
        if (!value.isDictionary() || (kid.isIndirect() && !seen.insert(kid.getObjGen()).second)) {
            continue;
        }
        if (IsPageTreeNode(reader, kid)) {
            if (kids.size() >= static_cast<size_t>(MaxTreeDepth)) {
                return -1;
            }
            kids.emplace_back(reader.ReadKey(value, "/Kids"), 0);
            continue;
        }
        if (pages == 0 && firstPage != nullptr) {
            *firstPage = kid;
        }
        ++pages;
    }
    return pages;
}

} // namespace quorvix::qpdf_model
