#include "quorvix/index/index_builder.h"

#include "quorvix/index/copier.h"
#include "quorvix/index/destinations.h"
#include "quorvix/index/form_fields.h"
#include "quorvix/index/links.h"
#include "quorvix/index/outline.h"
#include "quorvix/index/page_labels.h"
#include "quorvix/index/resources.h"
#include "quorvix/index/stamp.h"
#include "quorvix/limits.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

// Keys of a page that the builder writes itself rather than copies, and the keys of a page tree
// node, which a page has not: the copy of a node that its file calls a page is a page.
constexpr std::array<std::string_view, 10> OwnPageKeys = {
    "Parent",  "Annots", "B",        "Resources", "MediaBox",
    "CropBox", "Rotate", "Contents", "Kids",      "Count"};

bool IsOwnPageKey(std::string_view key) {
    return std::find(OwnPageKeys.begin(), OwnPageKeys.end(), key) != OwnPageKeys.end();
}

// Makes the annotation `annot` lead where `target` says once copied: a destination on a copied
// page becomes an explicit one, a destination elsewhere in the big file a remote go-to.
TValue Retarget(TDocument& source, const TValue& annot, const TTarget& target, const TBigFile& big,
                TCopier& copier) {
    TValue value = source.Resolve(annot);
    TDictionary changes;
    bool hasDest = value.Dict().Has("Dest");
    if (target.Kind == TTarget::Local) {
        if (hasDest) {
            changes.Set("Dest", target.Destination);
        } else {
            TValue action = source.Resolve(value.Get("A"));
            if (action.IsDictionary()) {
                action.EditDict().Set("D", target.Destination);
            }
            changes.Set("A", std::move(action));
        }
    } else {
        if (hasDest) {
            changes.Set("Dest", TValue());
        }
        changes.Set("A", RemoteGoTo(big, target.PageIndex, target.Destination));
    }
    if (annot.IsReference()) {
        for (auto& [key, change] : changes) {
            copier.OverrideKey(annot.Ref(), key, change);
        }
        return annot;
    }
    for (auto& [key, change] : changes) {
        if (change.IsNull()) {
            value.EditDict().Remove(key);
        } else {
            value.EditDict().Set(key, change);
        }
    }
    return value;
}

// The index's document information: the big file's title, author, subject and keywords, and our
// producer.
TValue CopyInfo(TDocument& source, TCopier& copier) {
    TValue info = source.Resolve(source.Trailer().Get("Info"));
    TDictionary result;
    for (const char* key : {"Title", "Author", "Subject", "Keywords"}) {
        TValue value = source.Resolve(info.Get(key));
        if (value.IsString()) {
            result.Set(key, copier.Copy(value));
        }
    }
    result.Set("Producer", TValue::String("Tarn_Quorvix libQuorvix"));
    return TValue::Dictionary(std::move(result));
}

// Cuts the /Parent chain above the annotation `annot` (a markup annotation above its pop-up, the
// fields above a widget) at the library's depth limit: a longer chain, which only a file made to
// cost has, is copied that far and no further. `walked` holds the chain members seen so far, so
// that annotations sharing a chain walk it once.
void LimitParentChain(TDocument& source, const TValue& annot, TCopier& copier,
                      std::set<TRef>& walked) {
    TValue node = annot;
    for (int depth = 0;; ++depth) {
        TValue value = source.Resolve(node);
        TValue parent = value.Get("Parent");
        if (!parent.IsReference() || !walked.insert(parent.Ref()).second) {
            return;
        }
        if (depth + 1 >= MaxTreeDepth) {
            if (node.IsReference()) {
                copier.OverrideKey(node.Ref(), "Parent", TValue());
            }
            return;
        }
        node = parent;
    }
}

void AddAppearances(TDocument& source, const TValue& annot, TResourcePruner& pruner) {
    TValue appearances = source.ResolveKey(annot, "AP");
    if (!appearances.IsDictionary()) {
        return;
    }
    for (const char* kind : {"N", "R", "D"}) {
        const TValue& appearance = appearances.Get(kind);
        TValue resolved = source.Resolve(appearance);
        if (resolved.IsDictionary() && !appearance.IsReference()) {
            for (const auto& [state, stream] : resolved.Dict()) {
                pruner.AddForm(stream);
            }
        } else if (appearance.IsReference()) {
            TObject object = source.Read(appearance.Ref());
            if (object.IsStream) {
                pruner.AddForm(appearance);
            } else if (object.Value.IsDictionary()) {
                for (const auto& [state, stream] : object.Value.Dict()) {
                    pruner.AddForm(stream);
                }
            }
        }
    }
}

// A page being built: what was learnt about its source before any copying.
struct TPagePlan {
    const TSourcePage* Source = nullptr;
    TRef Target;
    std::vector<TRef> ContentStreams;
    TContentUse Use;
    TValue Resources; // source side, cut down
    std::vector<TValue> Annotations;
};

std::string UnusedFontName(const TDictionary& fonts, const TContentUse& use) {
    std::string name = "QvxHelv";
    for (int i = 1; fonts.Has(name) || use.Names.count("/" + name) != 0; ++i) {
        name = "QvxHelv" + std::to_string(i);
    }
    return name;
}

TValue Rectangle(const TRect& rect) {
    return TValue::Array({TValue::Real(rect.Llx), TValue::Real(rect.Lly), TValue::Real(rect.Urx),
                          TValue::Real(rect.Ury)});
}

// A value with the references of its array items resolved, for boxes whose numbers are
// indirect.
TValue ResolvedItems(TDocument& source, const TValue& value) {
    TValue resolved = source.Resolve(value);
    if (resolved.IsArray()) {
        for (TValue& item : resolved.EditItems()) {
            item = source.Resolve(item);
        }
    }
    return resolved;
}

// The stamp's own objects, shared by every page: the font, and the streams that open and close
// a page's content.
class TStampObjects {
public:
    explicit TStampObjects(TPdfWriter& writer) : Writer(writer) {}

    TRef Font() {
        if (!FontRef) {
            FontRef = Writer.Reserve();
            TDictionary font;
            font.Set("Type", TValue::Name("Font"));
            font.Set("Subtype", TValue::Name("Type1"));
            font.Set("BaseFont", TValue::Name("Helvetica"));
            font.Set("Encoding", TValue::Name("WinAnsiEncoding"));
            Writer.Write(*FontRef, TValue::Dictionary(std::move(font)));
        }
        return *FontRef;
    }

    TRef Opening() { return Shared("q\n"); }

    // The stream that closes `saves` open saves and the page's own, then draws `stamp`.
    TRef Closing(int saves, const std::string& stamp) {
        std::string closing = "\n";
        for (int i = 0; i <= saves; ++i) {
            closing += "Q\n";
        }
        closing += stamp;
        return Shared(closing);
    }

private:
    TRef Shared(const std::string& data) {
        if (auto it = Streams.find(data); it != Streams.end()) {
            return it->second;
        }
        TRef ref = Writer.Reserve();
        Writer.WriteStream(ref, TDictionary{}, data);
        Streams.emplace(data, ref);
        return ref;
    }

    TPdfWriter& Writer;
    std::optional<TRef> FontRef;
    std::map<std::string, TRef> Streams;
};

} // namespace

void BuildIndex(TDocument& source, TPdfWriter& writer, const TPageRun& run,
                const TIndexStamp& stamp, const TIndexTrailer& trailer) {
    TCopier copier(source, writer);
    TResourcePruner pruner(source, copier);
    TRef catalogRef = writer.Reserve();
    TRef pagesRef = writer.Reserve();

    std::vector<TPagePlan> plans;
    plans.reserve(run.Pages.size());
    for (const TSourcePage& page : run.Pages) {
        TPagePlan plan;
        plan.Source = &page;
        plan.Target = writer.Reserve();
        if (page.Page.IsReference()) {
            copier.MapPage(page.Page.Ref(), plan.Target);
        }
        plans.push_back(std::move(plan));
    }

    TBigFile big{stamp.BigFileName, run.TotalPages};
    TDestinationResolver resolver(source);
    std::vector<TValue> widgets;
    std::set<TRef> walked; // members of annotations' /Parent chains

    // Learn everything about the sources first: the pruner's and the retargeting's overrides must
    // be in place before the copier reaches what they belong to.
    for (TPagePlan& plan : plans) {
        const TValue& page = plan.Source->Value;
        plan.ContentStreams = ContentStreams(source, page.Get("Contents"));
        plan.Use = pruner.ContentUse(plan.ContentStreams);
        plan.Resources = pruner.PageResources(plan.Source->Resources, plan.Use);
        TValue annots = source.Resolve(page.Get("Annots"));
        if (!annots.IsArray()) {
            continue;
        }
        for (const TValue& annot : annots.Items()) {
            TValue value = source.Resolve(annot);
            if (!value.IsDictionary()) {
                continue;
            }
            TTarget target = ResolveTarget(annot, resolver, copier, big, true);
            if (target.Kind == TTarget::Nowhere) {
                continue; // nothing is left pointing at nothing
            }
            plan.Annotations.push_back(target.Kind == TTarget::None
                                           ? annot
                                           : Retarget(source, annot, target, big, copier));
            LimitParentChain(source, annot, copier, walked);
            AddAppearances(source, annot, pruner);
            if (source.Resolve(value.Get("Subtype")).IsName("Widget")) {
                widgets.push_back(annot);
            }
        }
    }
    TValue catalog = source.Catalog();
    std::vector<TValue> fields = PrepareForm(source, catalog, copier, widgets);

    std::string text = ToWinAnsi(stamp.LinkText);
    bool stamped = !stamp.LinkText.empty();
    TStampObjects stampObjects(writer);
    int64_t lastCopied = run.Pages.back().Number;
    int64_t bigPageIndex = lastCopied < run.TotalPages ? lastCopied : run.TotalPages - 1;

    TArray kids;
    for (TPagePlan& plan : plans) {
        const TSourcePage& page = *plan.Source;
        TDictionary target;
        for (const auto& [key, value] : page.Value.Dict()) {
            if (!IsOwnPageKey(key)) {
                TValue copy = copier.Copy(value);
                if (!copy.IsNull()) {
                    target.Set(key, std::move(copy));
                }
            }
        }
        target.Set("Type", TValue::Name("Page"));
        target.Set("Parent", TValue::Reference(pagesRef));
        for (auto [key, value] : {std::pair{"MediaBox", &page.MediaBox},
                                  {"CropBox", &page.CropBox},
                                  {"Rotate", &page.Rotate}}) {
            if (!value->IsNull()) {
                TValue copy = copier.Copy(*value);
                if (!copy.IsNull()) {
                    target.Set(key, std::move(copy));
                }
            }
        }
        if (page.MediaBox.IsNull()) {
            target.Set("MediaBox", TValue::Array({TValue::Integer(0), TValue::Integer(0),
                                                  TValue::Integer(612), TValue::Integer(792)}));
        }

        TArray annots;
        for (const TValue& annot : plan.Annotations) {
            TValue copy = copier.Copy(annot);
            if (!copy.IsNull()) {
                annots.push_back(std::move(copy));
            }
        }
        if (!stamped) {
            TValue resources = copier.Copy(plan.Resources);
            if (!resources.IsNull()) {
                target.Set("Resources", std::move(resources));
            }
            const TValue& contents = page.Value.Get("Contents");
            if (!contents.IsNull()) {
                TValue copy = copier.Copy(contents);
                if (!copy.IsNull()) {
                    target.Set("Contents", std::move(copy));
                }
            }
        } else {
            // The page's resources with the stamp's font among them, in a dictionary of the
            // page's own: a shared one of the big file is copied as it is for the pages that
            // use it unchanged, never changed.
            TValue sourceResources = source.Resolve(plan.Resources);
            TDictionary dictionary =
                sourceResources.IsDictionary() ? sourceResources.Dict() : TDictionary{};
            TValue sourceFonts = source.Resolve(dictionary.Get("Font"));
            dictionary.Remove("Font");
            TDictionary fonts = sourceFonts.IsDictionary() ? sourceFonts.Dict() : TDictionary{};
            std::string fontName = UnusedFontName(fonts, plan.Use);
            TValue ownFonts = copier.Copy(TValue::Dictionary(std::move(fonts)));
            ownFonts.EditDict().Set(fontName, TValue::Reference(stampObjects.Font()));
            TValue ownResources = copier.Copy(TValue::Dictionary(std::move(dictionary)));
            ownResources.EditDict().Set("Font", std::move(ownFonts));
            target.Set("Resources", std::move(ownResources));

            TRect visible = VisibleBox(ResolvedItems(source, page.MediaBox),
                                       ResolvedItems(source, page.CropBox));
            TStampPlacement placement =
                PlaceStamp(visible, NormalRotation(source.Resolve(page.Rotate)),
                           HelveticaWidth(text, StampFontSize), stamp.Position);
            TArray contents;
            contents.push_back(TValue::Reference(stampObjects.Opening()));
            for (TRef stream : plan.ContentStreams) {
                contents.push_back(copier.Copy(TValue::Reference(stream)));
            }
            contents.push_back(TValue::Reference(stampObjects.Closing(
                plan.Use.UnclosedSaves,
                StampContent("/" + fontName, text, stamp.TextColour, placement))));
            target.Set("Contents", TValue::Array(std::move(contents)));

            TDictionary link;
            link.Set("Type", TValue::Name("Annot"));
            link.Set("Subtype", TValue::Name("Link"));
            link.Set("Border",
                     TValue::Array({TValue::Integer(0), TValue::Integer(0), TValue::Integer(0)}));
            link.Set("Rect", Rectangle(placement.LinkRect));
            link.Set("A", copier.Copy(RemoteGoTo(big, bigPageIndex, TValue())));
            TRef linkRef = writer.Reserve();
            writer.Write(linkRef, TValue::Dictionary(std::move(link)));
            annots.push_back(TValue::Reference(linkRef));
        }
        if (!annots.empty()) {
            target.Set("Annots", TValue::Array(std::move(annots)));
        }
        writer.Write(plan.Target, TValue::Dictionary(std::move(target)));
        kids.push_back(TValue::Reference(plan.Target));
    }
    TDictionary pages;
    pages.Set("Type", TValue::Name("Pages"));
    auto count = static_cast<int64_t>(kids.size());
    pages.Set("Kids", TValue::Array(std::move(kids)));
    pages.Set("Count", TValue::Integer(count));
    writer.Write(pagesRef, TValue::Dictionary(std::move(pages)));

    TDictionary index;
    index.Set("Type", TValue::Name("Catalog"));
    index.Set("Pages", TValue::Reference(pagesRef));
    // The Adobe extension level the big file declares, which its pages may need.
    TValue level = source.ResolveKey(source.ResolveKey(catalog, "Extensions"), "ADBE");
    level = source.ResolveKey(level, "ExtensionLevel");
    if (level.IsInteger() && level.AsInteger() > 0) {
        TDictionary adobe;
        adobe.Set("BaseVersion", TValue::Name("1.7"));
        adobe.Set("ExtensionLevel", level);
        TDictionary extensions;
        extensions.Set("ADBE", TValue::Dictionary(std::move(adobe)));
        index.Set("Extensions", TValue::Dictionary(std::move(extensions)));
    }
    auto set = [&index](const char* key, TValue value) {
        if (!value.IsNull()) {
            index.Set(key, std::move(value));
        }
    };
    set("AcroForm", CopyForm(source, catalog, writer, copier, fields));
    TValue outline = CopyOutline(source, catalog, writer, copier, resolver, big, run);
    if (!outline.IsNull()) {
        set("Outlines", std::move(outline));
        set("PageMode", OutlinePageMode(source, catalog));
    }
    set("PageLabels", CopyPageLabels(source, catalog, copier, run));
    writer.Write(catalogRef, TValue::Dictionary(std::move(index)));

    TRef infoRef = writer.Reserve();
    writer.Write(infoRef, CopyInfo(source, copier));

    TDictionary end;
    end.Set("Root", TValue::Reference(catalogRef));
    end.Set("Info", TValue::Reference(infoRef));
    end.Set("ID", TValue::Array({TValue::HexString(trailer.Id), TValue::HexString(trailer.Id)}));
    writer.Finish(std::move(end));
}

} // namespace quorvix
