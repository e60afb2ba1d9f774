#pragma once

// Pages whose content is drawn as a form XObject instead of being scanned. A page whose
// resources need no cutting down (its own, used by its one content stream alone) is scanned only
// to learn how its content leaves the graphics state, so that the stamp can be drawn after it in
// the page's initial state. Drawing the content as a form gives that state for free: a form is
// drawn with the state saved before and restored after it, whatever it does inside. The stream's
// bytes are copied as they lie, never decoded.

#include "quorvix/index/copier.h"
#include "quorvix/index/page_run.h"
#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace quorvix {

// How the content stream of a page whose content is drawn as a form begins: the form drawn in a
// state of its own; the stamp follows.
constexpr std::string_view FormDrawing = "q /QvxPage Do Q\n";

// What drawing pages as forms may cost. Below Shortest bytes (as the stream lies in the file)
// scanning a stream costs less time than its form: measured with callgrind, a form costs
// 1,500 instructions more than the scan of a 48-byte stream and saves 20,000 on an 82-byte one.
// A form adds about PageCost bytes to the index (its dictionary's keys, the page's resources
// naming it: 64 to 91 measured on the real manuals), and a direct resource dictionary, written
// into the form's dictionary instead of an object stream, EntryCost for each entry. The forms of
// a run together may add Share of what the index is known to copy: its content streams, and the
// font programs, images and forms of the candidates' resources (which a form's page keeps whole);
// the rest of 1 % is left for what a form's page keeps that scanning would have left out. The
// longest streams first.
struct TFormBudget {
    int64_t Shortest = 128;
    int64_t PageCost = 96;
    int64_t EntryCost = 16;
    double Share = 0.008;
};

class TPageForms {
public:
    TPageForms(TDocument& document, TCopier& copier, TFormBudget budget = {})
        : Document(document), Copier(copier), Budget(budget) {}

    // Plans which pages of `run` (whose content streams are `streams`, one list a page) may have
    // their content drawn as a form, as far as their page objects and their streams'
    // dictionaries tell, within the budget: the longest streams first. A page is scanned as
    // before when it has several streams or none, resources inherited, a stream shorter than the
    // shortest, or one whose dictionary holds keys other than /Length, /Filter and /DecodeParms
    // (a form already, say), or when the budget is spent. Call once, before FormOf.
    void Plan(const TPageRun& run, const std::vector<std::vector<TRef>>& streams);

    // Returns the content stream of the run's page `index` (from 0) when it is drawn as a form,
    // and makes the copier write it as one: /Subtype /Form, /BBox the page's media box,
    // /Resources the page's. Nothing, and the page is scanned as before, when it was not planned,
    // or when its resources are used by pages with other content (among the run and its
    // neighbours, the page before its first and the page after its last), an appearance of its
    // annotations takes its resources from the page's, its media box is not four numbers, or its
    // stream is the form of a page with other resources or another media box already. Call for
    // each page in the run's order, before the copier reaches its stream.
    std::optional<TRef> FormOf(size_t index);

    // Whether Plan chose the run's page `index` (from 0) to be drawn as a form; FormOf may still
    // find that it must be scanned.
    bool IsPlanned(size_t index) const { return index < Planned.size() && Planned[index]; }

private:
    struct TCandidate {
        size_t Page = 0;
        TRef Stream;
        TValue BBox;
        int64_t Length = 0; // of the stream as it lies
        int64_t Cost = 0;   // what its form adds to the index, at most
    };
    struct TForm {
        TValue Resources;
        TValue BBox;
    };

    // Whether `page` with `streams` may be drawn as a form as far as its page object and its
    // stream's dictionary tell, and what that costs.
    std::optional<TCandidate> Candidate(const TSourcePage& page, const std::vector<TRef>& streams);
    // Notes that a page with `resources` (its own) draws `contents`.
    void NoteUse(const TValue& resources, const TValue& contents);
    // Notes the uses of the run's neighbours, once.
    void LearnNeighbours();
    bool AppearancesHaveOwnResources(const TValue& page);
    bool IsAppearanceWithOwnResources(const TValue& stream);
    // Adds to `lengths` the length of `stream` (a reference), as it lies, when it is a stream.
    void AddStream(const TValue& stream, std::map<TRef, int64_t>& lengths);
    // Adds to `lengths` the streams of `resources` that the index holds whole when the page is
    // drawn as a form: the programs of its fonts, its images and forms.
    void AddResourceStreams(const TValue& resources, std::map<TRef, int64_t>& lengths);
    // The most that the direct resource dictionary `resources` adds written into a form.
    int64_t DirectCost(const TValue& resources);
    // Whether the candidate `page` may be drawn as a form as its resources, its media box (which
    // becomes candidate.BBox), the run's other pages and its annotations tell.
    bool MayBeForm(const TSourcePage& page, TCandidate& candidate);

    TDocument& Document;
    TCopier& Copier;
    TFormBudget Budget;
    const TPageRun* Run = nullptr;
    bool NeighboursLearnt = false;
    // Each resource dictionary the pages name by reference, and the /Contents of the pages
    // that use it; null once pages with different content use it.
    std::map<TRef, TValue> ResourceUsers;
    std::vector<std::optional<TCandidate>> Planned; // of each page of the run
    std::map<TRef, TForm> Forms;                    // the streams drawn as forms
    std::set<TRef> ResourcesSeen, FontsSeen;        // by AddResourceStreams
};

} // namespace quorvix
