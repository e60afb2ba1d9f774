/*
 * Builds the index document in two passes over the pages of a run. The first pass plans: it
 * creates an empty target for each page, reads contents, resources and annotations on the source
 * side, and registers page mappings and key overrides with the one copier that all steps share.
 * The second pass copies into the targets and adds the stamp, and after it come form, outline,
 * page labels and document information. The order matters because an override has to be known
 * before the copier reaches its object.
 */
#include "quorvix/index_builder.h"

#include "quorvix/copier.h"
#include "quorvix/destinations.h"
#include "quorvix/form_fields.h"
#include "quorvix/limits.h"
#include "quorvix/links.h"
#include "quorvix/outline.h"
#include "quorvix/page_labels.h"
#include "quorvix/resources.h"
#include "quorvix/stamp.h"

#include <algorithm>
#include <array>
#include <map>
#include <qpdf/QUtil.hh>
#include <set>
#include <string_view>
#include <vector>

namespace quorvix::qpdf_model {
namespace {

// Keys of a page that the builder writes itself rather than copies, and the keys of a page tree
// node, which a page has not: the copy of a node that its file calls a page is a page.
constexpr std::array<std::string_view, 10> OwnPageKeys = {
    "/Parent",  "/Annots", "/B",        "/Resources", "/MediaBox",
    "/CropBox", "/Rotate", "/Contents", "/Kids",      "/Count"};

bool IsOwnPageKey(const std::string& key) {
    return std::find(OwnPageKeys.begin(), OwnPageKeys.end(), key) != OwnPageKeys.end();
}

// Makes the annotation `annot` lead where `target` says once copied: a destination on a copied
// page becomes an explicit one, a destination elsewhere in the big file a remote go-to.
QPDFObjectHandle Retarget(QPDFObjectHandle annot, const TTarget& target, const TBigFile& big,
                          TObjectCopier& copier) {
    // The changes are collected first because they are applied in two ways: as overrides in the
    // copier for an indirect annotation, or on a copy of a direct one. Either way the source
    // document stays as it was.
    std::map<std::string, QPDFObjectHandle> changes;
    bool hasDest = !annot.getKey("/Dest").isNull();
    if (target.Kind == TTarget::Local) {
        if (hasDest) {
            changes["/Dest"] = target.Destination;
        } else {
            // Handles to one dictionary share it, so setting /D without this copy would change the
            // source's action.
            QPDFObjectHandle action = annot.getKey("/A").shallowCopy();
            action.replaceKey("/D", target.Destination);
            changes["/A"] = action;
        }
    } else {
        if (hasDest) {
            // An annotation with an action may not have a /Dest as well, so the old one goes. Null
            // stands for removal, as a null value in a PDF dictionary equals a missing key.
            changes["/Dest"] = QPDFObjectHandle::newNull();
        }
        changes["/A"] = RemoteGoTo(big, target.PageIndex, target.Destination);
    }
    if (annot.isIndirect()) {
        // The annotation itself is returned unchanged; the new values take effect when the copier
        // comes to its object number.
        for (auto& [key, value] : changes) {
            copier.OverrideKey(annot.getObjGen(), key, value);
        }
        return annot;
    }
    // A direct annotation has no object number to attach an override to, so the changes go into a
    // copy that is handed on in its place.
    QPDFObjectHandle copy = annot.shallowCopy();
    for (auto& [key, value] : changes) {
        if (value.isNull()) {
            copy.removeKey(key);
        } else {
            copy.replaceKey(key, value);
        }
    }
    return copy;
}

// Gives the index the big file's title, author, subject and keywords, and our producer.
void CopyInfo(QPDF& source, QPDF& index, TObjectCopier& copier) {
    QPDFObjectHandle info = source.getTrailer().getKey("/Info");
    QPDFObjectHandle result = QPDFObjectHandle::newDictionary();
    // Only string values are taken; a missing key reads as null and is passed over. Without a
    // source dictionary the index still gets one, holding the producer alone.
    if (info.isDictionary()) {
        for (const char* key : {"/Title", "/Author", "/Subject", "/Keywords"}) {
            QPDFObjectHandle value = info.getKey(key);
            if (value.isString()) {
                result.replaceKey(key, copier.Copy(value));
            }
        }
    }
    result.replaceKey("/Producer", QPDFObjectHandle::newString("Tarn_Quorvix libQuorvix"));
    index.getTrailer().replaceKey("/Info", index.makeIndirectObject(result));
}

// Cuts the /Parent chain above the annotation `annot` (a markup annotation above its pop-up, the
// fields above a widget) at the library's depth limit: a longer chain, which only a file made to
// cost has, is copied that far and no further. `walked` holds the chain members seen so far, so
// that annotations sharing a chain walk it once.
void LimitParentChain(QPDFObjectHandle annot, TObjectReader& reader, TObjectCopier& copier,
                      std::set<QPDFObjGen>& walked) {
    QPDFObjectHandle node = annot;
    for (int depth = 0;; ++depth) {
        QPDFObjectHandle value = reader.Read(node);
        QPDFObjectHandle parent =
            value.isDictionary() ? value.getKey("/Parent") : QPDFObjectHandle::newNull();
        // The walk ends at a missing or direct parent and at one seen before, which also stops a
        // chain that loops back on itself.
        if (!parent.isIndirect() || !walked.insert(parent.getObjGen()).second) {
            return;
        }
        // With a limit of 3 and a chain annot, p1, p2, p3, the walk reaches p2 at depth 2 and cuts
        // its /Parent, so p1 and p2 are kept.
        if (depth + 1 >= MaxTreeDepth) {
            // Only the starting annotation can be direct, since later nodes were reached through
            // indirect parents. It has no object number to override.
            if (node.isIndirect()) {
                copier.OverrideKey(node.getObjGen(), "/Parent", QPDFObjectHandle::newNull());
            }
            return;
        }
        node = parent;
    }
}

// Hands the annotation's appearance streams to the pruner. An entry of /AP is either one stream or
// a dictionary of streams by state, as a check box has for on and off, and both shapes are
// covered.
void AddAppearances(QPDFObjectHandle annot, TResourcePruner& pruner) {
    QPDFObjectHandle appearances = annot.getKey("/AP");
    if (!appearances.isDictionary()) {
        return;
    }
    for (const char* kind : {"/N", "/R", "/D"}) {
        QPDFObjectHandle appearance = appearances.getKey(kind);
        if (appearance.isStream()) {
            pruner.AddForm(appearance);
        } else if (appearance.isDictionary()) {
            for (auto& [state, stream] : appearance.ditems()) {
                pruner.AddForm(stream);
            }
        }
    }
}

// A page being built: what was learnt about its source before any copying.
struct TPagePlan {
    // Points into the run's page list, so the run must outlive the plans.
    const TSourcePage* Source = nullptr;
    // The page's dictionary in the index, empty until the second pass fills it.
    QPDFObjectHandle Target = QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> ContentStreams;
    TContentUse Use;
    QPDFObjectHandle Resources = QPDFObjectHandle::newNull(); // source side, cut down
    // Source annotations to copy, already retargeted where needed; those leading nowhere are left
    // out.
    std::vector<QPDFObjectHandle> Annotations;
};

// Tries /QvxHelv, then /QvxHelv1, /QvxHelv2 and so on. Names used by the content count as taken
// even without a font behind them; otherwise page text naming a missing font would suddenly be
// drawn with the stamp's.
std::string UnusedFontName(QPDFObjectHandle fonts, const TContentUse& use) {
    std::string name = "/QvxHelv";
    for (int i = 1; (fonts.isDictionary() && fonts.hasKey(name)) || use.Names.count(name) != 0;
         ++i) {
        name = "/QvxHelv" + std::to_string(i);
    }
    return name;
}

QPDFObjectHandle RemoteLink(QPDF& index, const TRect& rect, const TBigFile& big,
                            int64_t bigPageIndex) {
    // The zero border keeps viewers from drawing a frame around the text.
    QPDFObjectHandle link =
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [ 0 0 0 ] >>");
    link.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                 rect.Llx, rect.Lly, rect.Urx, rect.Ury)));
    // The null destination means that there is no source destination to carry over, just the page
    // index.
    link.replaceKey("/A", RemoteGoTo(big, bigPageIndex, QPDFObjectHandle::newNull()));
    return index.makeIndirectObject(link);
}

} // namespace

// The run must hold at least one page, as its last page decides where the stamp's link leads, and
// `index` must already have a /Pages node in its catalog.
void BuildIndex(QPDF& source, TObjectReader& reader, QPDF& index, const TPageRun& run,
                const TIndexStamp& stamp) {
    TObjectCopier copier(index);
    TResourcePruner pruner(copier);

    std::vector<TPagePlan> plans;
    plans.reserve(run.Pages.size());
    for (const TSourcePage& page : run.Pages) {
        TPagePlan plan;
        plan.Source = &page;
        // All targets exist before anything is copied, so that a link from the first page to the
        // last can already refer to its new page.
        plan.Target = index.makeIndirectObject(QPDFObjectHandle::newDictionary());
        // A page stored directly in its parent has no object number that other objects could refer
        // to, so there is nothing to map.
        if (page.Page.isIndirect()) {
            copier.MapPage(page.Page.getObjGen(), plan.Target);
        }
        plans.push_back(plan);
    }

    TBigFile big{stamp.BigFileName, run.TotalPages};
    TDestinationResolver resolver(reader);
    std::vector<QPDFObjectHandle> widgets;
    std::set<QPDFObjGen> walked; // members of annotations' /Parent chains

    // Learn everything about the sources first: the pruner's overrides must be in place before
    // the copier reaches the forms they belong to.
    for (TPagePlan& plan : plans) {
        QPDFObjectHandle sourcePage = plan.Source->Page;
        // These three steps build on each other: the streams show which names the content uses,
        // and those names decide which resources stay.
        plan.ContentStreams = ContentStreams(sourcePage.getKey("/Contents"));
        plan.Use = pruner.ContentUse(plan.ContentStreams);
        plan.Resources = pruner.PageResources(plan.Source->Resources, plan.Use);
        QPDFObjectHandle annots = sourcePage.getKey("/Annots");
        if (annots.isArray()) {
            for (auto& annot : annots.aitems()) {
                if (!annot.isDictionary()) {
                    continue;
                }
                TTarget target = ResolveTarget(annot, resolver, copier, big, true);
                if (target.Kind == TTarget::Nowhere) {
                    continue; // nothing is left pointing at nothing
                }
                QPDFObjectHandle kept =
                    target.Kind == TTarget::None ? annot : Retarget(annot, target, big, copier);
                plan.Annotations.push_back(kept);
                // This and the next call take the source annotation rather than `kept`, because
                // overrides are tied to objects of the source.
                LimitParentChain(annot, reader, copier, walked);
                AddAppearances(annot, pruner);
                if (annot.getKey("/Subtype").isNameAndEquals("/Widget")) {
                    widgets.push_back(annot);
                }
            }
        }
    }
    // Needs the widgets of all pages, so it waits for the loop to finish, yet it comes before the
    // pages are copied. Its result is used by CopyForm at the end.
    std::vector<QPDFObjectHandle> fields = PrepareForm(source, reader.Catalog(), copier, widgets);

    std::string text = ToWinAnsi(stamp.LinkText);
    bool stamped = !stamp.LinkText.empty();
    QPDFObjectHandle font;
    if (stamped) {
        // One font object serves all pages. Its encoding has to be WinAnsi, matching the bytes of
        // `text` and the width table used to measure them.
        font = index.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    }
    // A page number used as a zero-based index means the following page: if the run ends at page 5
    // of 10, the link gets index 5, the sixth page. If it ends at page 10 it gets 9, the last
    // page, as 10 would be past the end.
    int64_t lastCopied = run.Pages.back().Number;
    int64_t bigPageIndex = lastCopied < run.TotalPages ? lastCopied : run.TotalPages - 1;

    QPDFObjectHandle pagesRoot = index.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (TPagePlan& plan : plans) {
        TSourcePage page = *plan.Source;
        QPDFObjectHandle target = plan.Target;
        // Not ditems(): it resolves every value to leave out nulls, the page's /Parent (and its
        // whole object stream) among them.
        for (auto& [key, value] : page.Page.getDictAsMap()) {
            if (!IsOwnPageKey(key)) {
                QPDFObjectHandle copy = copier.Copy(value);
                // The map still contains null values, and a null entry says no more than a missing
                // one.
                if (!copy.isNull()) {
                    target.replaceKey(key, copy);
                }
            }
        }
        // Set after the loop so that it replaces whatever /Type was copied, such as that of a tree
        // node used as a page.
        target.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        target.replaceKey("/Parent", pagesRoot);
        // In PDF a page may inherit these from the tree nodes above it. Those nodes are not
        // carried over, so the values are written on the page itself.
        for (auto [key, value] : {std::pair{"/MediaBox", page.MediaBox},
                                  {"/CropBox", page.CropBox},
                                  {"/Rotate", page.Rotate}}) {
            if (!value.isNull()) {
                target.replaceKey(key, copier.Copy(value));
            }
        }
        // A page needs a media box; this is the same default that VisibleBox starts from, so stamp
        // and page agree.
        if (page.MediaBox.isNull()) {
            target.replaceKey("/MediaBox", QPDFObjectHandle::parse("[ 0 0 612 792 ]"));
        }

        QPDFObjectHandle resources = copier.Copy(plan.Resources);
        QPDFObjectHandle annots = QPDFObjectHandle::newArray();
        for (auto& annot : plan.Annotations) {
            annots.appendItem(copier.Copy(annot));
        }
        if (!stamped) {
            if (resources.isDictionary()) {
                target.replaceKey("/Resources", resources);
            }
            QPDFObjectHandle contents = page.Page.getKey("/Contents");
            if (!contents.isNull()) {
                target.replaceKey("/Contents", copier.Copy(contents));
            }
        } else {
            // Works on shallow copies here and for /Font, so that the stamp's font is added to
            // dictionaries of this page's own and not to ones that other pages might share.
            resources = resources.isDictionary() ? resources.shallowCopy()
                                                 : QPDFObjectHandle::newDictionary();
            QPDFObjectHandle fonts = resources.getKey("/Font");
            fonts = fonts.isDictionary() ? fonts.shallowCopy() : QPDFObjectHandle::newDictionary();
            std::string fontName = UnusedFontName(fonts, plan.Use);
            fonts.replaceKey(fontName, font);
            resources.replaceKey("/Font", fonts);
            target.replaceKey("/Resources", resources);

            TRect visible = VisibleBox(page.MediaBox, page.CropBox);
            TStampPlacement placement =
                PlaceStamp(visible, NormalRotation(page.Rotate),
                           HelveticaWidth(text, StampFontSize), stamp.Position);
            QPDFObjectHandle contents = QPDFObjectHandle::newArray();
            // Opens a saved graphics state before the page's content, so that a changed matrix or
            // colour can be undone before the stamp is drawn.
            contents.appendItem(index.newStream(std::string("q\n")));
            for (auto& stream : plan.ContentStreams) {
                contents.appendItem(copier.Copy(stream));
            }
            // The line break keeps the first Q apart from the last token of the page's content.
            std::string closing = "\n";
            // Runs once more than there are unclosed saves, for the q added in front: with two
            // left open, three Qs are written.
            for (int i = 0; i <= plan.Use.UnclosedSaves; ++i) {
                closing += "Q\n";
            }
            closing += StampContent(fontName, text, stamp.TextColour, placement);
            contents.appendItem(index.newStream(closing));
            target.replaceKey("/Contents", contents);
            // Added last, which puts the link above the page's other annotations.
            annots.appendItem(RemoteLink(index, placement.LinkRect, big, bigPageIndex));
        }
        if (annots.getArrayNItems() > 0) {
            target.replaceKey("/Annots", annots);
        }
        kids.appendItem(target);
    }
    // The new page tree is flat: all pages hang directly under the root, so /Count equals the
    // length of /Kids.
    pagesRoot.replaceKey("/Kids", kids);
    pagesRoot.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));

    CopyForm(reader.Catalog(), index, copier, fields);
    CopyOutline(reader.Catalog(), index, copier, resolver, big, run);
    CopyPageLabels(reader.Catalog(), index, copier, run);
    CopyInfo(source, index, copier);
}

} // namespace quorvix::qpdf_model
