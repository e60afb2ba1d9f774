#pragma once

#include "quorvix/copier.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <string>
#include <vector>

namespace quorvix {

// What a content stream uses: every name it mentions (resource names among them) and how many
// graphics states it saves without restoring them. Known is false when the content could not be
// decoded, and then nothing may be pruned.
struct TContentUse {
    bool Known = false;
    std::set<std::string> Names;
    int UnclosedSaves = 0;
};

// Returns the streams of a page's /Contents: one stream or an array of them.
std::vector<QPDFObjectHandle> ContentStreams(QPDFObjectHandle contents);

// Reads `streams` as one content stream and tells what it uses.
TContentUse ScanContent(const std::vector<QPDFObjectHandle>& streams);

// Cuts resource dictionaries down to the entries their content uses: fonts, images and forms,
// graphics states, colour spaces, patterns, shadings and property lists that no operator of the
// content names are left out. Forms drawn by the content are followed: one without resources of
// its own adds its names to its user's, one with its own resources gets those cut down in turn
// (through the copier's overrides). When a content cannot be read, its resources stay whole.
class TResourcePruner {
public:
    explicit TResourcePruner(TObjectCopier& copier) : Copier(copier) {}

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
    std::set<QPDFObjGen> FormsSeen;
    std::vector<QPDFObjectHandle> Forms;
};

} // namespace quorvix
