/*
 * Cuts the page labels of a run of pages out of the big file's number tree and renumbers them so
 * that the run's first page has index 0. The tree is first flattened into a map sorted by start
 * index, whatever order its nodes are met in. One lookup then finds the range the first page falls
 * in, which may start before the run, and the ranges starting inside the run follow it into a
 * single flat /Nums array.
 */
#include "quorvix/page_labels.h"

#include "quorvix/limits.h"

#include <map>
#include <set>
#include <vector>

namespace quorvix::qpdf_model {
namespace {

// Tested between nodes, so the node that passes it is still read to its end; labels found so far
// are used.
constexpr size_t MaxTreeEntries = 1000000;

} // namespace

void CopyPageLabels(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                    const TPageRun& run) {
    QPDFObjectHandle tree = catalog.getKey("/PageLabels");
    if (!tree.isDictionary() || run.Pages.empty()) {
        return;
    }
    std::map<int64_t, QPDFObjectHandle> ranges;
    std::set<QPDFObjGen> seen;
    std::vector<QPDFObjectHandle> todo{tree};
    size_t entries = 0;
    while (!todo.empty() && entries < MaxTreeEntries) {
        QPDFObjectHandle node = todo.back();
        todo.pop_back();
        // A node reached again through its reference is dropped, which ends loops in /Kids.
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) {
            continue;
        }
        QPDFObjectHandle nums = node.getKey("/Nums");
        if (nums.isArray()) {
            int n = nums.getArrayNItems();
            // A last key without a value is left out.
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
    // `offset` is how far into the range the label starts: with /St 10 and an offset of 3 the new
    // /St is 13.
    auto label = [&](QPDFObjectHandle range, int64_t offset) {
        QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
        for (const char* key : {"/S", "/P"}) {
            QPDFObjectHandle value = range.getKey(key);
            if (!value.isNull()) {
                result.replaceKey(key, copier.Copy(value));
            }
        }
        QPDFObjectHandle start = range.getKey("/St");
        int64_t st = start.isInteger() && start.getIntValue() > 0 ? start.getIntValue() : 1;
        if (!AddWithin(st, offset)) {
            st = 1; // a start past any number: counted from 1 instead
        }
        result.replaceKey("/St", QPDFObjectHandle::newInteger(st));
        return result;
    };
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    // The range before the first one starting past `first` covers it: with ranges at 0, 4 and 10
    // and `first` 7, that is the one at 4, offset 3.
    auto covering = ranges.upper_bound(first);
    if (covering == ranges.begin()) {
        // No range reaches the first page: it gets its decimal number in the big file.
        nums.appendItem(QPDFObjectHandle::newInteger(0));
        nums.appendItem(QPDFObjectHandle::parse("<< /S /D >>"));
        nums.getArrayItem(1).replaceKey("/St", QPDFObjectHandle::newInteger(first + 1));
    } else {
        auto range = std::prev(covering);
        nums.appendItem(QPDFObjectHandle::newInteger(0));
        nums.appendItem(label(range->second, first - range->first));
    }
    // These start inside the run, so their own /St holds; a range at 10 moves to 3 when `first` is
    // 7.
    for (auto it = covering; it != ranges.end() && it->first <= last; ++it) {
        nums.appendItem(QPDFObjectHandle::newInteger(it->first - first));
        nums.appendItem(label(it->second, 0));
    }
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", nums);
    index.getRoot().replaceKey("/PageLabels", labels);
}

} // namespace quorvix::qpdf_model
