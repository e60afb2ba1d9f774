/*
 * Works out which named resources the content of a page or form uses, and builds resource
 * dictionaries holding just those entries. ContentUse gathers the names and remembers the result
 * for each stream object, Expand adds the names reached through drawn forms, and Filter makes the
 * cut. Forms with resources of their own go onto a work list that DrainForms empties, handing each
 * result to the copier as an override. Where a use is not known, the resources are left whole.
 */
#include "quorvix/resources.h"

#include <algorithm>
#include <array>
#include <exception>

namespace quorvix::qpdf_model {
namespace {

constexpr std::array<const char*, 7> PrunedCategories = {
    "/Font", "/XObject", "/ExtGState", "/ColorSpace", "/Pattern", "/Shading", "/Properties"};

bool IsPrunedCategory(const std::string& key) {
    for (const char* category : PrunedCategories) {
        if (key == category) {
            return true;
        }
    }
    return false;
}

bool IsForm(QPDFObjectHandle object) {
    return object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Form");
}

// One set of names serves every category: when the content uses "/F1" as a font, an "/F1" under
// /XObject is kept as well, which costs space but loses nothing. Keys outside PrunedCategories and
// values that are not dictionaries pass through as they are, and a category left without entries
// is dropped.
QPDFObjectHandle Filter(QPDFObjectHandle resources, const std::set<std::string>& names) {
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    for (auto& [key, value] : resources.ditems()) {
        if (!IsPrunedCategory(key) || !value.isDictionary()) {
            result.replaceKey(key, value);
            continue;
        }
        // Only the entries used are looked at: asking for all of them (ditems) would resolve
        // every font, image and form of a shared dictionary.
        QPDFObjectHandle kept = QPDFObjectHandle::newDictionary();
        for (const std::string& name : names) {
            if (value.hasKey(name)) {
                kept.replaceKey(name, value.getKey(name));
            }
        }
        if (!kept.getKeys().empty()) {
            result.replaceKey(key, kept);
        }
    }
    return result;
}

} // namespace

std::vector<QPDFObjectHandle> ContentStreams(QPDFObjectHandle contents) {
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) {
        streams.push_back(contents);
    } else if (contents.isArray()) {
        for (auto& item : contents.aitems()) {
            if (item.isStream()) {
                streams.push_back(item);
            }
        }
    }
    return streams;
}

TContentUse ScanStream(QPDFObjectHandle stream, uint64_t limit, uint64_t* scanned) {
    TContentScanner scanner(limit);
    TContentUse use;
    bool filtered = false;
    try {
        // `filtered` must hold too: qpdf can pipe the data still encoded, and names found in such
        // bytes would mean nothing.
        if (stream.pipeStreamData(&scanner, &filtered, 0, qpdf_dl_generalized, true, false) &&
            filtered) {
            use = scanner.Use();
        }
    } catch (const std::exception&) {
        // unknown: past the limit, or a stream whose data cannot be had
    }
    if (scanned != nullptr) {
        *scanned = scanner.Scanned();
    }
    return use; // unknown also for undecodable data and unsupported filters
}

// An empty list gives a known use without names, so Filter then drops the pruned categories
// altogether. One unknown stream ends the loop, as it already forces all the resources to be kept.
TContentUse TResourcePruner::ContentUse(const std::vector<QPDFObjectHandle>& streams) {
    TContentUse use;
    use.Known = true;
    for (const auto& stream : streams) {
        auto known = Uses.find(stream.getObjGen());
        if (known == Uses.end() && Budget == 0) {
            use.Known = false; // no more scanning: this page keeps all its resources
            break;
        }
        if (known == Uses.end()) {
            uint64_t scanned = 0;
            TContentUse streamUse = ScanStream(stream, std::min(Budget, StreamBudget), &scanned);
            // Capped because Budget is unsigned: with 10 bytes left and 12 reported it becomes 0
            // instead of wrapping round to a huge allowance.
            Budget -= std::min(Budget, scanned);
            // Unknown results are stored as well, so a stream that failed is not decoded again.
            known = Uses.emplace(stream.getObjGen(), std::move(streamUse)).first;
        }
        AppendUse(use, known->second);
        if (!use.Known) {
            break;
        }
    }
    return use;
}

// Forms without resources of their own look their names up in `resources`, so their names join
// `use.Names`. An added name is queued only when it is new to the set, which ends the loop even
// when forms draw one another.
void TResourcePruner::Expand(QPDFObjectHandle resources, TContentUse& use) {
    QPDFObjectHandle xobjects = resources.getKey("/XObject");
    QPDFObjectHandle fonts = resources.getKey("/Font");
    std::vector<std::string> todo(use.Names.begin(), use.Names.end());
    std::set<QPDFObjGen> inlined;
    while (!todo.empty() && use.Known) {
        std::string name = todo.back();
        todo.pop_back();
        QPDFObjectHandle font =
            fonts.isDictionary() ? fonts.getKey(name) : QPDFObjectHandle::newNull();
        if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3") &&
            !font.getKey("/Resources").isDictionary()) {
            use.Known = false; // its glyphs draw with resources nobody can tell
            return;
        }
        QPDFObjectHandle xobject =
            xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
        if (!IsForm(xobject)) {
            continue;
        }
        if (xobject.getDict().getKey("/Resources").isDictionary()) {
            QueueForm(xobject);
            continue;
        }
        if (!inlined.insert(xobject.getObjGen()).second) {
            continue;
        }
        TContentUse inner = ContentUse({xobject});
        if (!inner.Known) {
            use.Known = false;
            return;
        }
        for (const auto& innerName : inner.Names) {
            if (use.Names.insert(innerName).second) {
                todo.push_back(innerName);
            }
        }
    }
}

QPDFObjectHandle TResourcePruner::PageResources(QPDFObjectHandle resources, TContentUse use) {
    if (!resources.isDictionary()) {
        return resources;
    }
    if (use.Known) {
        Expand(resources, use);
    }
    // Comes after Expand, which queues forms; it may have queued some before it gave up, so they
    // are drained even for an unknown use.
    DrainForms();
    return use.Known ? Filter(resources, use.Names) : resources;
}

void TResourcePruner::AddForm(QPDFObjectHandle form) {
    QueueForm(form);
    DrainForms();
}

// FormsSeen keeps its entries between calls, so a form shared by many pages, or one that draws
// itself, is handled once.
void TResourcePruner::QueueForm(QPDFObjectHandle form) {
    if (IsForm(form) && form.getDict().getKey("/Resources").isDictionary() &&
        FormsSeen.insert(form.getObjGen()).second) {
        Forms.push_back(form);
    }
}

void TResourcePruner::DrainForms() {
    while (!Forms.empty()) {
        QPDFObjectHandle form = Forms.back();
        Forms.pop_back();
        TContentUse use = ContentUse({form});
        QPDFObjectHandle resources = form.getDict().getKey("/Resources");
        if (use.Known) {
            Expand(resources, use);
        }
        // Asked again because Expand can clear Known; without an override the form keeps its
        // resources.
        if (use.Known) {
            Copier.OverrideKey(form.getObjGen(), "/Resources", Filter(resources, use.Names));
        }
    }
}

} // namespace quorvix::qpdf_model
