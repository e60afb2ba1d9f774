#pragma once

#include "quorvix/content_scanner.h"
#include "quorvix/copier.h"

#include <cstdint>
#include <map>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <string>
#include <vector>

namespace quorvix::qpdf_model {

// How much decoded content pruning scans: of one stream, and of all the streams of one index file
// together. A stream past either keeps all the resources of its pages, so that a small file whose
// content inflates to gigabytes costs a bounded time.
struct TScanBudgets {
    uint64_t Stream = MaxScannedStream;
    uint64_t Content = uint64_t{128} << 20;
};

// Returns the streams of a page's /Contents: one stream or an array of them.
std::vector<QPDFObjectHandle> ContentStreams(QPDFObjectHandle contents);

// Reads the stream `stream`, decoding at most `limit` bytes of it, and tells what it uses; sets
// `scanned`, when given, to the number of decoded bytes read.
TContentUse ScanStream(QPDFObjectHandle stream, uint64_t limit = MaxScannedStream,
                       uint64_t* scanned = nullptr);

// Cuts resource dictionaries down to the entries their content uses: fonts, images and forms,
// graphics states, colour spaces, patterns, shadings and property lists that no operator of the
// content names are left out. Forms drawn by the content are followed: one without resources of
// its own adds its names to its user's, one with its own resources gets those cut down in turn
// (through the copier's overrides). When a content cannot be read, its resources stay whole.
class TResourcePruner {
public:
    explicit TResourcePruner(TObjectCopier& copier, TScanBudgets budgets = {})
        : Copier(copier), StreamBudget(budgets.Stream), Budget(budgets.Content) {}

    // Returns what `streams`, read one after another, use. Each stream object is scanned once,
    // however many pages or forms draw it, each stream up to the stream budget, and all scanning
    // together stops at the content budget.
    TContentUse ContentUse(const std::vector<QPDFObjectHandle>& streams);

    // Returns the source-side resources that a page with `resources` and content use `use` keeps:
    // a new direct dictionary (its entries still the source's objects), or `resources` itself
    // when nothing can be pruned.
    QPDFObjectHandle PageResources(QPDFObjectHandle resources, TContentUse use);

    // Cuts down the own resources of the form `form` (an appearance stream, say) when copied.
    void AddForm(QPDFObjectHandle form);

private:
    void QueueForm(QPDFObjectHandle form);
    void Expand(QPDFObjectHandle resources, TContentUse& use);
    void DrainForms();

    TObjectCopier& Copier;
    std::map<QPDFObjGen, TContentUse> Uses;
    uint64_t StreamBudget;
    uint64_t Budget; // what is left of the content budget
    std::set<QPDFObjGen> FormsSeen;
    std::vector<QPDFObjectHandle> Forms;
};

} // namespace quorvix::qpdf_model
