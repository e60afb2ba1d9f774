#pragma once

#include "quorvix/index/content_scanner.h"
#include "quorvix/index/copier.h"
#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvix {

class TScanAhead;

// How much decoded content pruning scans: of one stream (a longer one is given up, its use
// unknown), and of all streams of one index file together (streams past it keep all the
// resources of their pages). A small file whose content inflates to gigabytes costs a bounded
// time.
struct TScanBudgets {
    uint64_t Stream = MaxScannedStream;
    uint64_t Content = uint64_t{128} << 20;
};

// Returns the streams of a page's /Contents (`contents`, as the page holds it): one stream or an
// array of them, each as a reference.
std::vector<TRef> ContentStreams(TDocument& document, const TValue& contents);

// Reads the stream `stream`, decoding at most `limit` bytes of it, and tells what it uses; sets
// `scanned`, when given, to the number of decoded bytes read.
TContentUse ScanStream(TDocument& document, TRef stream, uint64_t limit = MaxScannedStream,
                       uint64_t* scanned = nullptr);

// Cuts resource dictionaries down to the entries their content uses: fonts, images and forms,
// graphics states, colour spaces, patterns, shadings and property lists that no operator of the
// content names are left out. Forms drawn by the content are followed: one without resources of
// its own adds its names to its user's, one with its own resources gets those cut down in turn
// (through the copier's overrides). When a content cannot be read, its resources stay whole.
class TResourcePruner {
public:
    TResourcePruner(TDocument& document, TCopier& copier, TScanBudgets budgets = {})
        : Document(document), Copier(copier), StreamBudget(budgets.Stream),
          Budget(budgets.Content) {}

    // Returns what `streams`, read one after another, use. Each stream object is scanned once,
    // however many pages or forms draw it.
    TContentUse ContentUse(const std::vector<TRef>& streams);

    // Takes the scans of the streams that `ahead` scanned (null: none) instead of scanning
    // them here; what they use, and the budget they take, come out the same.
    void ScanAhead(TScanAhead* ahead) { Ahead = ahead; }

    // Returns the source-side resources that a page with `resources` (as the page or its node
    // holds them) and content use `use` keeps: a new direct dictionary, its entries still the
    // source's values, or `resources` itself when nothing can be pruned.
    TValue PageResources(const TValue& resources, TContentUse use);

    // Cuts down the own resources of the form `form` (an appearance stream, say) when copied.
    void AddForm(const TValue& form);

private:
    void QueueForm(const TValue& form);
    void Expand(const TDictionary& resources, TContentUse& use);
    void DrainForms();
    // The dictionary of the form XObject `form` (a reference), or null when it is none.
    bool FormDictionary(const TValue& form, TDictionary& dictionary);
    // Whether the font `entry` of a /Font dictionary draws its glyphs with resources nobody can
    // tell: a Type 3 font without /Resources of its own.
    bool DrawsWithUnknownResources(const TValue& entry);

    TDocument& Document;
    TCopier& Copier;
    std::map<TRef, TContentUse> Uses;
    TScanAhead* Ahead = nullptr;
    uint64_t StreamBudget;
    uint64_t Budget; // what is left of the budget of all streams
    std::set<TRef> FormsSeen;
    std::vector<TRef> Forms;
    // DrawsWithUnknownResources of the fonts met by reference: pages use the same fonts, whose
    // dictionaries (glyph widths and all) a cache would have to hold for the whole run.
    std::map<TRef, bool> UnknownFonts;
};

} // namespace quorvix
