/*
 * Works out which resource names a page's content uses and builds resource dictionaries holding
 * just those. Content scans give the names, Expand adds what forms without own resources draw, and
 * Filter keeps the matching entries. Forms with own resources go on a work list, which DrainForms
 * empties through the same steps, leaving the results with the copier as overrides. The scan
 * cache, the remaining budget and the set of forms seen are shared by all pages of one pruner.
 */
#include "quorvix/index/resources.h"

#include "quorvix/index/scan_ahead.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

namespace quorvix {
namespace {

// Filter copies a key outside this list unchanged, whatever the content uses.
constexpr std::array<std::string_view, 7> PrunedCategories = {
    "Font", "XObject", "ExtGState", "ColorSpace", "Pattern", "Shading", "Properties"};

bool IsPrunedCategory(std::string_view key) {
    return std::find(PrunedCategories.begin(), PrunedCategories.end(), key) !=
           PrunedCategories.end();
}

// The content scanner's names carry their slash; the model's keys do not.
std::string_view Key(const std::string& scannedName) {
    // "/F1" becomes "F1"; an empty name stays empty, since substr(1) on it would throw. The view
    // points into the argument, which must outlive it.
    return std::string_view(scannedName).substr(scannedName.empty() ? 0 : 1);
}

} // namespace

std::vector<TRef> ContentStreams(TDocument& document, const TValue& contents) {
    std::vector<TRef> streams;
    auto add = [&](const TValue& item) {
        if (item.IsReference() && document.Read(item.Ref()).IsStream) {
            streams.push_back(item.Ref());
        }
    };
    // A reference may lead to a stream or to an array of streams, so the object has to be read to
    // tell which.
    if (contents.IsReference()) {
        TObject object = document.Read(contents.Ref());
        if (object.IsStream) {
            streams.push_back(contents.Ref());
            return streams;
        }
        if (object.Value.IsArray()) {
            for (const TValue& item : object.Value.Items()) {
                add(item);
            }
        }
    } else if (contents.IsArray()) {
        for (const TValue& item : contents.Items()) {
            add(item);
        }
    }
    return streams;
}

TContentUse ScanStream(TDocument& document, TRef stream, uint64_t limit, uint64_t* scanned) {
    TContentScanner scanner(limit);
    TContentUse use;
    try {
        TObject object = document.Read(stream);
        bool exceeded = false;
        // The limit is clamped to SIZE_MAX so that the cast cannot cut it short where size_t is
        // narrower than 64 bits.
        std::optional<std::string> data =
            object.IsStream
                ? document.Decoded(object, static_cast<size_t>(std::min<uint64_t>(limit, SIZE_MAX)),
                                   &exceeded)
                : std::nullopt;
        if (data) {
            scanner.Scan(*data);
            use = scanner.Use();
        } else if (exceeded) {
            // as much as the limit: it was read that far before it was given up
            if (scanned != nullptr) {
                *scanned = limit;
            }
            return use;
        }
    } catch (const TDamagedFile&) {
        // Damage to the file goes on to the caller instead of counting as unknown use; handlers
        // are tried in order, so this one stands first.
        throw;
    } catch (const std::exception&) {
        // unknown: past the limit, or a stream whose data cannot be had
    }
    if (scanned != nullptr) {
        *scanned = scanner.Scanned();
    }
    return use; // unknown also for undecodable data and unsupported filters
}

TContentUse TResourcePruner::ContentUse(const std::vector<TRef>& streams) {
    TContentUse use;
    // With no streams the use stays known and empty, so a page without content keeps nothing of
    // the pruned categories.
    use.Known = true;
    for (TRef stream : streams) {
        auto known = Uses.find(stream);
        // A stream scanned earlier still gets its answer from the cache after the budget has run
        // out.
        if (known == Uses.end() && Budget == 0) {
            use.Known = false; // no more scanning: this page keeps all its resources
            break;
        }
        if (known == Uses.end()) {
            const uint64_t limit = std::min(Budget, StreamBudget);
            std::optional<TStreamScan> scan =
                Ahead != nullptr ? Ahead->Take(stream, limit) : std::nullopt;
            if (!scan) {
                scan.emplace();
                scan->Use = ScanStream(Document, stream, limit, &scan->Scanned);
            }
            // The min keeps the unsigned budget from wrapping below zero.
            Budget -= std::min(Budget, scan->Scanned);
            known = Uses.emplace(stream, std::move(scan->Use)).first;
        }
        AppendUse(use, known->second);
        // One unknown stream makes the whole use unknown, so scanning the rest would only spend
        // budget.
        if (!use.Known) {
            break;
        }
    }
    return use;
}

// Fills `dictionary` only when it returns true; a direct value is refused, because a stream is
// always an indirect object.
bool TResourcePruner::FormDictionary(const TValue& form, TDictionary& dictionary) {
    if (!form.IsReference()) {
        return false;
    }
    TObject object = Document.Read(form.Ref());
    if (!object.IsStream || !object.Value.IsDictionary() ||
        !Document.Resolve(object.Value.Get("Subtype")).IsName("Form")) {
        return false;
    }
    dictionary = std::move(object.Value.EditDict());
    return true;
}

// Such a font's glyphs may name resources that no scan of the content shows, so pruning by name
// could drop something they need. Fonts held directly have no reference to cache by and are judged
// each time.
bool TResourcePruner::DrawsWithUnknownResources(const TValue& entry) {
    auto known = entry.IsReference() ? UnknownFonts.find(entry.Ref()) : UnknownFonts.end();
    if (known != UnknownFonts.end()) {
        return known->second;
    }
    TValue font = Document.Resolve(entry);
    bool unknown = font.IsDictionary() && Document.Resolve(font.Get("Subtype")).IsName("Type3") &&
                   !Document.Resolve(font.Get("Resources")).IsDictionary();
    if (entry.IsReference()) {
        UnknownFonts.emplace(entry.Ref(), unknown);
    }
    return unknown;
}

// Works through the names with a list instead of recursion, adding to `use` as it goes. If the
// content draws /Fm1, a form without own resources that uses /F2, then /F2 joins the names and is
// itself looked up in these same resources. Any unknown font or form ends the work with the use
// unknown.
void TResourcePruner::Expand(const TDictionary& resources, TContentUse& use) {
    TValue xobjects = Document.Resolve(resources.Get("XObject"));
    TValue fonts = Document.Resolve(resources.Get("Font"));
    std::vector<std::string> todo(use.Names.begin(), use.Names.end());
    std::set<TRef> inlined;
    while (!todo.empty() && use.Known) {
        std::string name = todo.back();
        todo.pop_back();
        // A scanned name does not say which category it belongs to, so each is tried both as a
        // font and as an XObject.
        if (DrawsWithUnknownResources(fonts.Get(Key(name)))) {
            use.Known = false;
            return;
        }
        const TValue& xobject = xobjects.Get(Key(name));
        TDictionary form;
        if (!FormDictionary(xobject, form)) {
            continue;
        }
        if (Document.Resolve(form.Get("Resources")).IsDictionary()) {
            QueueForm(xobject);
            continue;
        }
        // Stops a form reached under two names, or one that draws itself through another, from
        // being expanded again.
        if (!inlined.insert(xobject.Ref()).second) {
            continue;
        }
        TContentUse inner = ContentUse({xobject.Ref()});
        if (!inner.Known) {
            use.Known = false;
            return;
        }
        for (const auto& innerName : inner.Names) {
            // Only names new to the set are queued, so the loop ends.
            if (use.Names.insert(innerName).second) {
                todo.push_back(innerName);
            }
        }
    }
}

namespace {

// Names are matched in each pruned category alike: /F1 used as a font also keeps an XObject called
// F1. A pruned category given by reference comes out as a direct dictionary, and one with no entry
// left is dropped.
TValue Filter(TDocument& document, const TDictionary& resources,
              const std::set<std::string>& names) {
    TDictionary result;
    for (const auto& [key, value] : resources) {
        TValue category = IsPrunedCategory(key) ? document.Resolve(value) : TValue();
        if (!category.IsDictionary()) {
            result.Set(key, value);
            continue;
        }
        TDictionary kept;
        for (const std::string& name : names) {
            if (const TValue* entry = category.Dict().Find(Key(name))) {
                kept.Set(std::string(Key(name)), *entry);
            }
        }
        if (!kept.Empty()) {
            result.Set(key, TValue::Dictionary(std::move(kept)));
        }
    }
    return TValue::Dictionary(std::move(result));
}

} // namespace

// `use` is a copy because Expand adds names to it and may turn it unknown, which is why Known is
// tested again at the end. The forms are drained either way, since Expand may have queued some
// before it gave up.
TValue TResourcePruner::PageResources(const TValue& resources, TContentUse use) {
    TValue dictionary = Document.Resolve(resources);
    if (!dictionary.IsDictionary()) {
        return resources;
    }
    if (use.Known) {
        Expand(dictionary.Dict(), use);
    }
    DrainForms();
    return use.Known ? Filter(Document, dictionary.Dict(), use.Names) : resources;
}

void TResourcePruner::AddForm(const TValue& form) {
    QueueForm(form);
    DrainForms();
}

void TResourcePruner::QueueForm(const TValue& form) {
    TDictionary dictionary;
    // The insert comes last, so only forms with own resources are marked as seen; the mark also
    // ends cycles among forms drawing each other.
    if (FormDictionary(form, dictionary) &&
        Document.Resolve(dictionary.Get("Resources")).IsDictionary() &&
        FormsSeen.insert(form.Ref()).second) {
        Forms.push_back(form.Ref());
    }
}

void TResourcePruner::DrainForms() {
    // Expand may push further forms during a pass, so nested forms are handled by this loop and
    // not by recursion.
    while (!Forms.empty()) {
        TRef form = Forms.back();
        Forms.pop_back();
        TContentUse use = ContentUse({form});
        TDictionary dictionary;
        if (!FormDictionary(TValue::Reference(form), dictionary)) {
            continue;
        }
        TValue resources = Document.Resolve(dictionary.Get("Resources"));
        if (use.Known) {
            Expand(resources.Dict(), use);
        }
        // Without an override the copier gets no cut-down resources for this form, so an unknown
        // use leaves them whole.
        if (use.Known) {
            Copier.OverrideKey(form, "Resources", Filter(Document, resources.Dict(), use.Names));
        }
    }
}

} // namespace quorvix
