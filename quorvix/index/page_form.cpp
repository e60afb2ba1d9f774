/*
 * Chooses the pages of a run whose single content stream can be kept whole and drawn as a form,
 * and has the copier write those streams that way. Plan works from page objects and stream
 * dictionaries, weighs each form's cost against a share of the bytes to be copied, and fills
 * Planned. FormOf then takes one planned page at a time, makes the checks that need more reading,
 * and only after them registers the key overrides. ResourceUsers links the two steps: Plan fills
 * it from the run, and the pages on either side are added when a check first needs them.
 */
#include "quorvix/index/page_form.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>
#include <string_view>

namespace quorvix {
namespace {

// The keys of a content stream's dictionary that a form's dictionary takes as they are.
constexpr std::array<std::string_view, 3> ContentStreamKeys = {"Length", "Filter", "DecodeParms"};

bool IsContentStreamKey(std::string_view key) {
    return std::find(ContentStreamKeys.begin(), ContentStreamKeys.end(), key) !=
           ContentStreamKeys.end();
}

// The page's media box as four direct numbers, the default letter size when it has none; null
// when it is something else.
TValue MediaBox(TDocument& document, const TValue& mediaBox) {
    if (mediaBox.IsNull()) {
        return TValue::Array(
            {TValue::Integer(0), TValue::Integer(0), TValue::Integer(612), TValue::Integer(792)});
    }
    // Each number is resolved by itself, so the box holds no references and FormOf can compare the
    // boxes of two pages by value.
    TValue box = document.Resolve(mediaBox);
    if (!box.IsArray() || box.Items().size() != 4) {
        return TValue();
    }
    TArray numbers;
    for (const TValue& item : box.Items()) {
        TValue number = document.Resolve(item);
        if (!number.IsNumber()) {
            return TValue();
        }
        numbers.push_back(std::move(number));
    }
    return TValue::Array(std::move(numbers));
}

} // namespace

// Direct resources belong to one page object and need no record. For the rest, null marks a
// dictionary as shared, and the mark stays: after contents A, B, A the entry is null from B on,
// since A differs from null too. A page without /Contents leaves null as well, so its dictionary
// counts as shared.
void TPageForms::NoteUse(const TValue& resources, const TValue& contents) {
    if (!resources.IsReference()) {
        return;
    }
    auto [user, added] = ResourceUsers.emplace(resources.Ref(), contents);
    if (!added && !(user->second == contents)) {
        user->second = TValue();
    }
}

void TPageForms::LearnNeighbours() {
    if (NeighboursLearnt || Run == nullptr || Run->Pages.empty()) {
        return;
    }
    // Set before the reading starts, so that a neighbour that fails to read is not tried again for
    // every later page.
    NeighboursLearnt = true;
    // For a run of pages 5 to 8 these are pages 4 and 9; a run starting at page 1 gives 0, which
    // the range check drops.
    for (int64_t number : {Run->Pages.front().Number - 1, Run->Pages.back().Number + 1}) {
        if (number < 1 || number > Run->TotalPages) {
            continue;
        }
        try {
            for (const TSourcePage& page : FindPageRun(Document, number, 1).Pages) {
                NoteUse(page.Value.Get("Resources"), page.Value.Get("Contents"));
            }
        } catch (const std::exception&) {
            // A neighbour that does not read tells nothing: every resource dictionary named by
            // reference counts as shared, and its pages are scanned as before.
            for (auto& [resources, contents] : ResourceUsers) {
                contents = TValue();
            }
        }
    }
}

// Whatever turns out not to be a stream counts as having its own resources, because it draws
// nothing that could look up a name in the page's.
bool TPageForms::IsAppearanceWithOwnResources(const TValue& stream) {
    if (!stream.IsReference()) {
        return true; // no stream, nothing drawn
    }
    TObject object = Document.Read(stream.Ref());
    return !object.IsStream || Document.ResolveKey(object.Value, "Resources").IsDictionary();
}

bool TPageForms::AppearancesHaveOwnResources(const TValue& page) {
    TValue annots = Document.ResolveKey(page, "Annots");
    if (!annots.IsArray()) {
        return true;
    }
    for (const TValue& annot : annots.Items()) {
        TValue appearances = Document.ResolveKey(annot, "AP");
        if (!appearances.IsDictionary()) {
            continue;
        }
        for (const char* kind : {"N", "R", "D"}) {
            const TValue& appearance = appearances.Get(kind);
            TValue states = appearance.IsReference() ? TValue() : appearance;
            if (appearance.IsReference()) {
                // An appearance entry may be one stream or a dictionary of streams by state, and a
                // reference doesn't tell which until it is read.
                TObject object = Document.Read(appearance.Ref());
                if (object.IsStream) {
                    if (!IsAppearanceWithOwnResources(appearance)) {
                        return false;
                    }
                    continue;
                }
                states = object.Value;
            }
            if (!states.IsDictionary()) {
                continue;
            }
            for (const auto& [state, stream] : states.Dict()) {
                if (!IsAppearanceWithOwnResources(stream)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Counts one for each category and one for each name in it, following references. A /Font
// dictionary of three fonts and a /ProcSet array give (1 + 3) + (1 + 0) = 5 entries, 80 bytes at
// the default EntryCost.
int64_t TPageForms::DirectCost(const TValue& resources) {
    int64_t entries = 0;
    for (const auto& [key, value] : resources.Dict()) {
        TValue category = Document.Resolve(value);
        entries += 1 + (category.IsDictionary() ? static_cast<int64_t>(category.Dict().Size()) : 0);
    }
    return entries * Budget.EntryCost;
}

void TPageForms::AddStream(const TValue& stream, std::map<TRef, int64_t>& lengths) {
    if (stream.IsReference() && lengths.count(stream.Ref()) == 0) {
        TObject object = Document.Read(stream.Ref());
        // A referenced object that is no stream is entered with length 0: it adds nothing to the
        // sum and is not read again.
        lengths.emplace(stream.Ref(), object.IsStream ? object.Data.Size() : 0);
    }
}

// ResourcesSeen and FontsSeen spare rereading what many pages share. They are never cleared, so a
// second Plan would miss these lengths and work with too small a budget.
void TPageForms::AddResourceStreams(const TValue& resources, std::map<TRef, int64_t>& lengths) {
    if (resources.IsReference() && !ResourcesSeen.insert(resources.Ref()).second) {
        return;
    }
    TValue dictionary = Document.Resolve(resources);
    TValue xobjects = Document.ResolveKey(dictionary, "XObject");
    if (xobjects.IsDictionary()) {
        for (const auto& [name, xobject] : xobjects.Dict()) {
            AddStream(xobject, lengths);
        }
    }
    TValue fonts = Document.ResolveKey(dictionary, "Font");
    if (!fonts.IsDictionary()) {
        return;
    }
    for (const auto& [name, entry] : fonts.Dict()) {
        if (entry.IsReference() && !FontsSeen.insert(entry.Ref()).second) {
            continue;
        }
        TValue font = Document.Resolve(entry);
        TValue descendants = Document.ResolveKey(font, "DescendantFonts");
        if (descendants.IsArray() && !descendants.Items().empty()) {
            // A composite font keeps its descriptor in its descendant font, so the search for the
            // font program moves there.
            font = Document.Resolve(descendants.Items().front());
        }
        TValue descriptor = Document.ResolveKey(font, "FontDescriptor");
        for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
            AddStream(descriptor.Get(key), lengths);
        }
    }
}

std::optional<TPageForms::TCandidate> TPageForms::Candidate(const TSourcePage& page,
                                                            const std::vector<TRef>& streams) {
    const TValue& resources = page.Value.Get("Resources");
    if (streams.size() != 1 || resources.IsNull()) {
        return std::nullopt; // several streams, or resources inherited
    }
    TCandidate candidate;
    candidate.Stream = streams.front();
    TObject object = Document.Read(candidate.Stream);
    candidate.Length = object.Data.Size();
    if (!object.IsStream || !object.Value.IsDictionary() || candidate.Length < Budget.Shortest) {
        return std::nullopt;
    }
    for (const auto& [key, value] : object.Value.Dict()) {
        if (!IsContentStreamKey(key)) {
            return std::nullopt;
        }
    }
    // Resources named by reference cost the form just that reference, so only a direct dictionary
    // adds to the page cost: with five entries, 96 + 80 = 176 bytes by default.
    candidate.Cost = Budget.PageCost;
    if (resources.IsDictionary()) {
        candidate.Cost += DirectCost(resources);
    }
    return candidate;
}

bool TPageForms::MayBeForm(const TSourcePage& page, TCandidate& candidate) {
    const TValue& resources = page.Value.Get("Resources");
    if (!Document.Resolve(resources).IsDictionary()) {
        return false; // none to draw the form with
    }
    candidate.BBox = MediaBox(Document, page.MediaBox);
    if (candidate.BBox.IsNull()) {
        return false;
    }
    if (resources.IsReference()) {
        // Reading the neighbours is put off until a planned page has resources named by reference.
        // It must come before the lookup, as a neighbour with other contents turns the entry null.
        LearnNeighbours();
        auto users = ResourceUsers.find(resources.Ref());
        if (users == ResourceUsers.end() || users->second.IsNull()) {
            return false;
        }
    }
    return AppearancesHaveOwnResources(page.Value);
}

// Keeps the address of `run`, not a copy, so the run must outlive the calls of FormOf and stay
// unchanged between them.
void TPageForms::Plan(const TPageRun& run, const std::vector<std::vector<TRef>>& streams) {
    Run = &run;
    Planned.assign(run.Pages.size(), std::nullopt);
    for (const TSourcePage& page : run.Pages) {
        NoteUse(page.Value.Get("Resources"), page.Value.Get("Contents"));
    }
    std::map<TRef, int64_t> lengths; // of every content stream the index copies, each once
    std::vector<TCandidate> candidates;
    for (size_t i = 0; i < run.Pages.size() && i < streams.size(); ++i) {
        for (TRef stream : streams[i]) {
            if (lengths.count(stream) == 0) {
                // Streams of pages that are no candidates count too, since the budget is a share
                // of everything copied.
                lengths.emplace(stream, Document.Read(stream).Data.Size());
            }
        }
        if (std::optional<TCandidate> candidate = Candidate(run.Pages[i], streams[i])) {
            candidate->Page = i;
            candidates.push_back(std::move(*candidate));
        }
    }
    // The fonts' programs and the images and forms of the candidates' resources, which the index
    // holds whole when they are drawn as forms.
    for (const TCandidate& candidate : candidates) {
        AddResourceStreams(run.Pages[candidate.Page].Value.Get("Resources"), lengths);
    }
    double copied = 0;
    for (const auto& [stream, length] : lengths) {
        copied += static_cast<double>(length);
    }
    // With 1,000,000 bytes copied, the default share leaves 8,000, enough for 83 forms of 96 bytes
    // each.
    double left = copied * Budget.Share;
    // The longest first: they save the most scanning for what their forms cost. Pages of a
    // stream planned already cost their two resources, no form.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TCandidate& a, const TCandidate& b) { return a.Length > b.Length; });
    std::set<TRef> planned;
    for (TCandidate& candidate : candidates) {
        if (planned.count(candidate.Stream) == 0) {
            if (static_cast<double>(candidate.Cost) > left) {
                // Goes on instead of stopping, because a shorter stream further down may have a
                // cheaper form that still fits.
                continue;
            }
            left -= static_cast<double>(candidate.Cost);
            planned.insert(candidate.Stream);
        }
        Planned[candidate.Page] = std::move(candidate);
    }
}

std::optional<TRef> TPageForms::FormOf(size_t index) {
    if (Run == nullptr || index >= Planned.size() || !Planned[index]) {
        return std::nullopt;
    }
    TCandidate& candidate = *Planned[index];
    const TSourcePage& page = Run->Pages[index];
    const TValue& resources = page.Value.Get("Resources");
    // A page refused here is scanned, and what Plan set aside for it is not given to another page.
    if (!MayBeForm(page, candidate)) {
        return std::nullopt;
    }
    // A stream has one dictionary, so it can carry one /Resources and one /BBox. A later page with
    // the same stream shares the form only if both match.
    if (auto known = Forms.find(candidate.Stream); known != Forms.end()) {
        if (known->second.Resources == resources && known->second.BBox == candidate.BBox) {
            return candidate.Stream;
        }
        return std::nullopt;
    }
    if (Copier.IsCopied(candidate.Stream)) {
        return std::nullopt;
    }
    // The overrides come after the last check, so a refused page leaves its stream's dictionary as
    // it was.
    Copier.OverrideKey(candidate.Stream, "Subtype", TValue::Name("Form"));
    Copier.OverrideKey(candidate.Stream, "BBox", candidate.BBox);
    Copier.OverrideKey(candidate.Stream, "Resources", resources);
    Forms.emplace(candidate.Stream, TForm{resources, candidate.BBox});
    return candidate.Stream;
}

} // namespace quorvix
