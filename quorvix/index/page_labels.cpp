/*
 * Flattens the big file's page-label number tree into a tree of one node that covers the run. It
 * first walks the source tree and gathers its ranges in a map sorted by first page, so the order
 * in which nodes are met does not matter. It then takes the range that holds the run's first page
 * and those that start later within the run, shifting their keys so that the run starts at 0.
 */
#include "quorvix/index/page_labels.h"

#include "quorvix/limits.h"

#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

// Returns the index's label dictionary for the pages of the big file's label range `range` from
// its page `offset` (from 0) on.
TValue Label(TDocument& document, TCopier& copier, const TValue& range, int64_t offset) {
    TDictionary result;
    for (const char* key : {"S", "P"}) {
        TValue copy = copier.Copy(range.Get(key));
        if (!copy.IsNull()) {
            result.Set(key, std::move(copy));
        }
    }
    TValue start = document.Resolve(range.Get("St"));
    int64_t st = start.IsInteger() && start.AsInteger() > 0 ? start.AsInteger() : 1;
    // The start number moves on by the pages of the range that lie before the run: /St 5 with
    // offset 3 gives 8.
    if (!AddWithin(st, offset)) {
        st = 1; // a start past any number: counted from 1 instead
    }
    result.Set("St", TValue::Integer(st));
    return TValue::Dictionary(std::move(result));
}

} // namespace

TValue CopyPageLabels(TDocument& document, const TValue& catalog, TCopier& copier,
                      const TPageRun& run) {
    TValue tree = document.Resolve(catalog).Get("PageLabels");
    if (!document.Resolve(tree).IsDictionary() || run.Pages.empty()) {
        return TValue();
    }
    std::map<int64_t, TValue> ranges; // each range's label dictionary, by its first page
    std::set<TRef> seen;
    std::vector<TValue> todo{tree};
    size_t entries = 0;
    while (!todo.empty() && entries < MaxPageLabelEntries) {
        TValue ref = std::move(todo.back());
        todo.pop_back();
        TValue node = document.Resolve(ref);
        // A node met again by reference is passed over, which ends loops through /Kids. The entry
        // cap is tested between nodes, so a node's /Nums is read to its end.
        if (!node.IsDictionary() || (ref.IsReference() && !seen.insert(ref.Ref()).second)) {
            continue;
        }
        TValue nums = document.ResolveKey(node, "Nums");
        if (nums.IsArray()) {
            const TArray& items = nums.Items();
            for (size_t i = 0; i + 1 < items.size(); i += 2, ++entries) {
                TValue key = document.Resolve(items[i]);
                TValue label = document.Resolve(items[i + 1]);
                if (key.IsInteger() && key.AsInteger() >= 0 && label.IsDictionary()) {
                    // When two ranges share a first page, the one read later replaces the other.
                    ranges[key.AsInteger()] = std::move(label);
                }
            }
        }
        TValue kids = document.ResolveKey(node, "Kids");
        if (kids.IsArray()) {
            for (TValue& kid : kids.EditItems()) {
                todo.push_back(std::move(kid));
            }
        }
    }
    // Page numbers count from 1, label keys from 0.
    int64_t first = run.Pages.front().Number - 1;
    int64_t last = run.Pages.back().Number - 1;
    TArray nums;
    // Finds the first range that starts after the run's first page; the one before it covers that
    // page. With ranges at 0, 4 and 10 and first = 6, this is 10, so the range at 4 is used with
    // offset 2.
    auto covering = ranges.upper_bound(first);
    nums.push_back(TValue::Integer(0));
    // No range reaches back to the first page, so it gets its plain number in the big file.
    if (covering == ranges.begin()) {
        TDictionary decimal;
        decimal.Set("S", TValue::Name("D"));
        decimal.Set("St", TValue::Integer(first + 1));
        nums.push_back(TValue::Dictionary(std::move(decimal)));
    } else {
        auto range = std::prev(covering);
        nums.push_back(Label(document, copier, range->second, first - range->first));
    }
    // These keys are all above first, so none repeats the key 0 added above: with first = 6, a
    // range at 10 gets key 4.
    for (auto it = covering; it != ranges.end() && it->first <= last; ++it) {
        nums.push_back(TValue::Integer(it->first - first));
        nums.push_back(Label(document, copier, it->second, 0));
    }
    TDictionary labels;
    labels.Set("Nums", TValue::Array(std::move(nums)));
    return TValue::Dictionary(std::move(labels));
}

} // namespace quorvix
