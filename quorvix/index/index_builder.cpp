#include "quorvix/index/index_builder.h"

#include "quorvix/index/copier.h"
#include "quorvix/index/destinations.h"
#include "quorvix/index/form_fields.h"
#include "quorvix/index/links.h"
#include "quorvix/index/outline.h"
#include "quorvix/index/page_form.h"
#include "quorvix/index/page_labels.h"
#include "quorvix/index/resources.h"
#include "quorvix/index/scan_ahead.h"
#include "quorvix/index/stamp.h"
#include "quorvix/limits.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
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
    std::optional<TRef> Form; // the content stream, when drawn as a form instead of scanned
    TContentUse Use;
    TValue Resources; // source side, cut down (whole for a page drawn as a form)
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

    // The stream that draws the page's content as the form /QvxPage, then `stamp`.
    TRef FormAndStamp(const std::string& stamp) { return Shared(std::string(FormDrawing) + stamp); }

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

// The building of one index, a method a job. BuildIndex calls them in the order in which their
// objects are reserved and written.
class TIndexBuilder {
public:
    TIndexBuilder(TDocument& source, TPdfWriter& writer, const TPageRun& run,
                  const TIndexStamp& stamp, TWorkerPool* workers)
        : Source(source), Writer(writer), Run(run), Settings(stamp), Workers(workers),
          Copier(source, writer), Pruner(source, Copier), Forms(source, Copier),
          Resolver(source), Big{stamp.BigFileName, run.TotalPages}, Text(ToWinAnsi(stamp.LinkText)),
          Stamped(!stamp.LinkText.empty()), StampObjects(writer) {}

    // Reserves the catalog, the page tree and every page, and maps each source page to its own.
    void PlanPages();
    // Learns everything about the sources first: the pruner's and the retargeting's overrides
    // must be in place before the copier reaches what they belong to.
    void LearnSources();
    // Writes each page, then the page tree over them.
    void WritePages();
    // Writes the catalog with the form, the outline and the page labels, then the document
    // information, and finishes the file with `trailer`'s ID.
    void WriteCatalogAndFinish(const TIndexTrailer& trailer);

private:
    // The scanning ahead on the workers of the content streams `pageStreams` (a list a page) of
    // the pages not planned as forms, for the pruner to take in order; none without workers, or
    // for a reader other than the library's own.
    std::optional<TScanAhead> ScanPagesAhead(const std::vector<std::vector<TRef>>& pageStreams);
    void LearnAnnotations(TPagePlan& plan);
    void WritePage(TPagePlan& plan, int64_t bigPageIndex);
    // The page's own keys copied, the boxes and the rotation it inherits.
    TDictionary CopiedPageKeys(const TSourcePage& page);
    // Sets the resources and the contents of the unstamped page in `target`.
    void KeepContent(const TPagePlan& plan, TDictionary& target);
    // Sets the stamped page's resources (the stamp's font among them) and contents in `target`,
    // and adds its link to `annots`.
    void StampPage(const TPagePlan& plan, int64_t bigPageIndex, TDictionary& target,
                   TArray& annots);
    // Sets the resources and contents of the stamped page in `target` that draw its content as
    // is, then the stamp `stamp` drawn with the font `fontName`.
    void SetScannedContent(const TPagePlan& plan, const std::string& fontName,
                           const std::string& stamp, TDictionary& target);
    // Sets the resources and contents of the stamped page in `target` that draw its content as
    // the form plan.Form, then the stamp `stamp` drawn with the font `fontName`.
    void SetFormContent(const TPagePlan& plan, const std::string& fontName,
                        const std::string& stamp, TDictionary& target);
    // The name of the stamp's font in the stamped page's resources.
    std::string StampFontName(const TPagePlan& plan);
    // The Adobe extension level the big file declares, which its pages may need; null if none.
    TValue Extensions(const TValue& catalog);

    TDocument& Source;
    TPdfWriter& Writer;
    const TPageRun& Run;
    const TIndexStamp& Settings;
    TWorkerPool* Workers;
    TCopier Copier;
    TResourcePruner Pruner;
    TPageForms Forms;
    TDestinationResolver Resolver;
    TBigFile Big;
    std::string Text; // the link text in WinAnsi
    bool Stamped;
    TStampObjects StampObjects;
    TRef CatalogRef;
    TRef PagesRef;
    std::vector<TPagePlan> Plans;
    std::vector<TValue> Widgets;
    std::set<TRef> Walked; // members of annotations' /Parent chains
    std::vector<TValue> Fields;
    TArray Kids;
};

void TIndexBuilder::PlanPages() {
    CatalogRef = Writer.Reserve();
    PagesRef = Writer.Reserve();
    Plans.reserve(Run.Pages.size());
    for (const TSourcePage& page : Run.Pages) {
        TPagePlan plan;
        plan.Source = &page;
        plan.Target = Writer.Reserve();
        if (page.Page.IsReference()) {
            Copier.MapPage(page.Page.Ref(), plan.Target);
        }
        Plans.push_back(std::move(plan));
    }
}

std::optional<TScanAhead>
TIndexBuilder::ScanPagesAhead(const std::vector<std::vector<TRef>>& pageStreams) {
    if (Workers == nullptr || Workers->Workers() == 0 || !Source.DecodesRawData()) {
        return std::nullopt;
    }
    std::vector<TRef> streams;
    for (size_t i = 0; i < pageStreams.size(); ++i) {
        if (!Forms.IsPlanned(i)) { // a page planned as a form is not scanned unless it must be
            streams.insert(streams.end(), pageStreams[i].begin(), pageStreams[i].end());
        }
    }
    return std::optional<TScanAhead>(std::in_place, Source, *Workers, streams, MaxScannedStream);
}

void TIndexBuilder::LearnSources() {
    std::vector<std::vector<TRef>> streams;
    streams.reserve(Plans.size());
    for (TPagePlan& plan : Plans) {
        plan.ContentStreams = ContentStreams(Source, plan.Source->Value.Get("Contents"));
        streams.push_back(plan.ContentStreams);
    }
    if (Stamped) {
        Forms.Plan(Run, streams);
    }
    std::optional<TScanAhead> ahead = ScanPagesAhead(streams);
    Pruner.ScanAhead(ahead ? &*ahead : nullptr);
    for (size_t i = 0; i < Plans.size(); ++i) {
        TPagePlan& plan = Plans[i];
        if (Stamped) {
            plan.Form = Forms.FormOf(i);
        }
        if (plan.Form) {
            plan.Resources = plan.Source->Resources; // its own, used whole by the one stream
        } else {
            plan.Use = Pruner.ContentUse(plan.ContentStreams);
            plan.Resources = Pruner.PageResources(plan.Source->Resources, plan.Use);
        }
        LearnAnnotations(plan);
    }
    Pruner.ScanAhead(nullptr);
    Fields = PrepareForm(Source, Source.Catalog(), Copier, Widgets);
}

void TIndexBuilder::LearnAnnotations(TPagePlan& plan) {
    TValue annots = Source.Resolve(plan.Source->Value.Get("Annots"));
    if (!annots.IsArray()) {
        return;
    }
    for (const TValue& annot : annots.Items()) {
        TValue value = Source.Resolve(annot);
        if (!value.IsDictionary()) {
            continue;
        }
        TTarget target = ResolveTarget(annot, Resolver, Copier, Big, true);
        if (target.Kind == TTarget::Nowhere) {
            continue; // nothing is left pointing at nothing
        }
        plan.Annotations.push_back(
            target.Kind == TTarget::None ? annot : Retarget(Source, annot, target, Big, Copier));
        LimitParentChain(Source, annot, Copier, Walked);
        AddAppearances(Source, annot, Pruner);
        if (Source.Resolve(value.Get("Subtype")).IsName("Widget")) {
            Widgets.push_back(annot);
        }
    }
}

void TIndexBuilder::WritePages() {
    int64_t lastCopied = Run.Pages.back().Number;
    int64_t bigPageIndex = lastCopied < Run.TotalPages ? lastCopied : Run.TotalPages - 1;
    for (TPagePlan& plan : Plans) {
        WritePage(plan, bigPageIndex);
    }
    TDictionary pages;
    pages.Set("Type", TValue::Name("Pages"));
    auto count = static_cast<int64_t>(Kids.size());
    pages.Set("Kids", TValue::Array(std::move(Kids)));
    pages.Set("Count", TValue::Integer(count));
    Writer.Write(PagesRef, TValue::Dictionary(std::move(pages)));
}

void TIndexBuilder::WritePage(TPagePlan& plan, int64_t bigPageIndex) {
    TDictionary target = CopiedPageKeys(*plan.Source);
    TArray annots;
    for (const TValue& annot : plan.Annotations) {
        TValue copy = Copier.Copy(annot);
        if (!copy.IsNull()) {
            annots.push_back(std::move(copy));
        }
    }
    if (Stamped) {
        StampPage(plan, bigPageIndex, target, annots);
    } else {
        KeepContent(plan, target);
    }
    if (!annots.empty()) {
        target.Set("Annots", TValue::Array(std::move(annots)));
    }
    Writer.Write(plan.Target, TValue::Dictionary(std::move(target)));
    Kids.push_back(TValue::Reference(plan.Target));
}

TDictionary TIndexBuilder::CopiedPageKeys(const TSourcePage& page) {
    TDictionary target;
    for (const auto& [key, value] : page.Value.Dict()) {
        if (!IsOwnPageKey(key)) {
            TValue copy = Copier.Copy(value);
            if (!copy.IsNull()) {
                target.Set(key, std::move(copy));
            }
        }
    }
    target.Set("Type", TValue::Name("Page"));
    target.Set("Parent", TValue::Reference(PagesRef));
    for (auto [key, value] : {std::pair{"MediaBox", &page.MediaBox},
                              {"CropBox", &page.CropBox},
                              {"Rotate", &page.Rotate}}) {
        if (!value->IsNull()) {
            TValue copy = Copier.Copy(*value);
            if (!copy.IsNull()) {
                target.Set(key, std::move(copy));
            }
        }
    }
    if (page.MediaBox.IsNull()) {
        target.Set("MediaBox", TValue::Array({TValue::Integer(0), TValue::Integer(0),
                                              TValue::Integer(612), TValue::Integer(792)}));
    }
    return target;
}

void TIndexBuilder::KeepContent(const TPagePlan& plan, TDictionary& target) {
    TValue resources = Copier.Copy(plan.Resources);
    if (!resources.IsNull()) {
        target.Set("Resources", std::move(resources));
    }
    const TValue& contents = plan.Source->Value.Get("Contents");
    if (!contents.IsNull()) {
        TValue copy = Copier.Copy(contents);
        if (!copy.IsNull()) {
            target.Set("Contents", std::move(copy));
        }
    }
}

std::string TIndexBuilder::StampFontName(const TPagePlan& plan) {
    if (plan.Form) {
        return "QvxHelv"; // the page's resources hold only the form and the font
    }
    TValue fonts = Source.ResolveKey(plan.Resources, "Font");
    return UnusedFontName(fonts.IsDictionary() ? fonts.Dict() : TDictionary{}, plan.Use);
}

void TIndexBuilder::SetScannedContent(const TPagePlan& plan, const std::string& fontName,
                                      const std::string& stamp, TDictionary& target) {
    // The page's resources with the stamp's font among them, in a dictionary of the page's own:
    // a shared one of the big file is copied as it is for the pages that use it unchanged, never
    // changed.
    TValue sourceResources = Source.Resolve(plan.Resources);
    TDictionary dictionary =
        sourceResources.IsDictionary() ? sourceResources.Dict() : TDictionary{};
    TValue sourceFonts = Source.Resolve(dictionary.Get("Font"));
    dictionary.Remove("Font");
    TDictionary fonts = sourceFonts.IsDictionary() ? sourceFonts.Dict() : TDictionary{};
    TValue ownFonts = Copier.Copy(TValue::Dictionary(std::move(fonts)));
    ownFonts.EditDict().Set(fontName, TValue::Reference(StampObjects.Font()));
    TValue ownResources = Copier.Copy(TValue::Dictionary(std::move(dictionary)));
    ownResources.EditDict().Set("Font", std::move(ownFonts));
    target.Set("Resources", std::move(ownResources));

    TArray contents;
    contents.push_back(TValue::Reference(StampObjects.Opening()));
    for (TRef stream : plan.ContentStreams) {
        contents.push_back(Copier.Copy(TValue::Reference(stream)));
    }
    contents.push_back(TValue::Reference(StampObjects.Closing(plan.Use.UnclosedSaves, stamp)));
    target.Set("Contents", TValue::Array(std::move(contents)));
}

void TIndexBuilder::SetFormContent(const TPagePlan& plan, const std::string& fontName,
                                   const std::string& stamp, TDictionary& target) {
    const std::string formName = "QvxPage"; // as FormDrawing draws it
    TDictionary fonts;
    fonts.Set(fontName, TValue::Reference(StampObjects.Font()));
    TDictionary forms;
    forms.Set(formName, Copier.Copy(TValue::Reference(*plan.Form)));
    TDictionary resources;
    resources.Set("Font", TValue::Dictionary(std::move(fonts)));
    resources.Set("XObject", TValue::Dictionary(std::move(forms)));
    target.Set("Resources", TValue::Dictionary(std::move(resources)));
    target.Set("Contents", TValue::Reference(StampObjects.FormAndStamp(stamp)));
}

void TIndexBuilder::StampPage(const TPagePlan& plan, int64_t bigPageIndex, TDictionary& target,
                              TArray& annots) {
    const TSourcePage& page = *plan.Source;
    TRect visible =
        VisibleBox(Source.ResolveWithItems(page.MediaBox), Source.ResolveWithItems(page.CropBox));
    TStampPlacement placement = PlaceStamp(visible, NormalRotation(Source.Resolve(page.Rotate)),
                                           HelveticaWidth(Text, StampFontSize), Settings.Position);
    std::string fontName = StampFontName(plan);
    std::string stamp = StampContent("/" + fontName, Text, Settings.TextColour, placement);
    if (plan.Form) {
        SetFormContent(plan, fontName, stamp, target);
    } else {
        SetScannedContent(plan, fontName, stamp, target);
    }

    TDictionary link;
    link.Set("Type", TValue::Name("Annot"));
    link.Set("Subtype", TValue::Name("Link"));
    link.Set("Border", TValue::Array({TValue::Integer(0), TValue::Integer(0), TValue::Integer(0)}));
    link.Set("Rect", Rectangle(placement.LinkRect));
    link.Set("A", Copier.Copy(RemoteGoTo(Big, bigPageIndex, TValue())));
    TRef linkRef = Writer.Reserve();
    Writer.Write(linkRef, TValue::Dictionary(std::move(link)));
    annots.push_back(TValue::Reference(linkRef));
}

TValue TIndexBuilder::Extensions(const TValue& catalog) {
    TValue level = Source.ResolveKey(Source.ResolveKey(catalog, "Extensions"), "ADBE");
    level = Source.ResolveKey(level, "ExtensionLevel");
    if (!level.IsInteger() || level.AsInteger() <= 0) {
        return TValue();
    }
    TDictionary adobe;
    adobe.Set("BaseVersion", TValue::Name("1.7"));
    adobe.Set("ExtensionLevel", level);
    TDictionary extensions;
    extensions.Set("ADBE", TValue::Dictionary(std::move(adobe)));
    return TValue::Dictionary(std::move(extensions));
}

void TIndexBuilder::WriteCatalogAndFinish(const TIndexTrailer& trailer) {
    TValue catalog = Source.Catalog();
    TDictionary index;
    index.Set("Type", TValue::Name("Catalog"));
    index.Set("Pages", TValue::Reference(PagesRef));
    auto set = [&index](const char* key, TValue value) {
        if (!value.IsNull()) {
            index.Set(key, std::move(value));
        }
    };
    set("Extensions", Extensions(catalog));
    set("AcroForm", CopyForm(Source, catalog, Writer, Copier, Fields));
    TValue outline = CopyOutline(Source, catalog, Writer, Copier, Resolver, Big, Run);
    if (!outline.IsNull()) {
        set("Outlines", std::move(outline));
        set("PageMode", OutlinePageMode(Source, catalog));
    }
    set("PageLabels", CopyPageLabels(Source, catalog, Copier, Run));
    Writer.Write(CatalogRef, TValue::Dictionary(std::move(index)));

    TRef infoRef = Writer.Reserve();
    Writer.Write(infoRef, CopyInfo(Source, Copier));

    TDictionary end;
    end.Set("Root", TValue::Reference(CatalogRef));
    end.Set("Info", TValue::Reference(infoRef));
    end.Set("ID", TValue::Array({TValue::HexString(trailer.Id), TValue::HexString(trailer.Id)}));
    Writer.Finish(std::move(end));
}

} // namespace

void BuildIndex(TDocument& source, TPdfWriter& writer, const TPageRun& run,
                const TIndexStamp& stamp, const TIndexTrailer& trailer, TWorkerPool* workers) {
    TIndexBuilder builder(source, writer, run, stamp, workers);
    builder.PlanPages();
    builder.LearnSources();
    builder.WritePages();
    builder.WriteCatalogAndFinish(trailer);
}

} // namespace quorvix
