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

// The most decoded content that one index file's pruning scans in all; streams past it keep all
// the resources of their pages.
constexpr uint64_t MaxScannedContent = uint64_t{128} << 20;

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
    explicit TResourcePruner(TObjectCopier& copier) : Copier(copier) {}

    // Returns what `streams`, read one after another, use. Each stream object is scanned once,
    // however many pages or forms draw it, and all scanning together stops at MaxScannedContent.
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
    uint64_t Budget = MaxScannedContent;
    std::set<QPDFObjGen> FormsSeen;
    std::vector<QPDFObjectHandle> Forms;
};

} // namespace quorvix::qpdf_model
