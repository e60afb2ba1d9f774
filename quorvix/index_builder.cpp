#include "quorvix/index_builder.h"

#include "quorvix/copier.h"
#include "quorvix/resources.h"
#include "quorvix/stamp.h"

#include <qpdf/QUtil.hh>
#include <set>
#include <vector>

namespace quorvix {
namespace {

// Keys of a page that the builder writes itself rather than copies.
const std::set<std::string> OwnPageKeys = {"/Parent",   "/Annots",  "/B",      "/Resources",
                                           "/MediaBox", "/CropBox", "/Rotate", "/Contents"};

// Tells whether a link or action of the annotation `annot` leads to a page that is not copied,
// or to a place that cannot be found in the index file; such an annotation is left out.
bool LeadsNowhere(QPDFObjectHandle annot, const TObjectCopier& copier) {
    QPDFObjectHandle destination = annot.getKey("/Dest");
    QPDFObjectHandle action = annot.getKey("/A");
    if (destination.isNull() && action.isDictionary() &&
        action.getKey("/S").isNameAndEquals("/GoTo")) {
        destination = action.getKey("/D");
        if (destination.isNull()) {
            return true;
        }
    }
    if (destination.isNull()) {
        return false;
    }
    if (destination.isArray() && destination.getArrayNItems() > 0) {
        return copier.TargetPage(destination.getArrayItem(0)).isNull();
    }
    return true; // a named destination, or a malformed one
}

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
    const TSourcePage* Source = nullptr;
    QPDFObjectHandle Target = QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> ContentStreams;
    TContentUse Use;
    QPDFObjectHandle Resources = QPDFObjectHandle::newNull(); // source side, cut down
    std::vector<QPDFObjectHandle> Annotations;
};

std::string UnusedFontName(QPDFObjectHandle fonts, const TContentUse& use) {
    std::string name = "/QvxHelv";
    for (int i = 1; (fonts.isDictionary() && fonts.hasKey(name)) || use.Names.count(name) != 0;
         ++i) {
        name = "/QvxHelv" + std::to_string(i);
    }
    return name;
}

QPDFObjectHandle Array(std::initializer_list<QPDFObjectHandle> items) {
    return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(items));
}

QPDFObjectHandle RemoteLink(QPDF& index, const TRect& rect, const std::string& bigFileName,
                            int64_t bigPageIndex) {
    QPDFObjectHandle fileSpec = QPDFObjectHandle::parse("<< /Type /Filespec >>");
    fileSpec.replaceKey("/F", QPDFObjectHandle::newString(bigFileName));
    fileSpec.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(bigFileName));
    QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /GoToR >>");
    action.replaceKey("/F", fileSpec);
    action.replaceKey("/D", Array({QPDFObjectHandle::newInteger(bigPageIndex),
                                   QPDFObjectHandle::newName("/Fit")}));
    QPDFObjectHandle link =
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [ 0 0 0 ] >>");
    link.replaceKey("/Rect", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                 rect.Llx, rect.Lly, rect.Urx, rect.Ury)));
    link.replaceKey("/A", action);
    return index.makeIndirectObject(link);
}

} // namespace

void BuildIndex(QPDF& source, QPDF& index, const TPageRun& run, const TIndexStamp& stamp) {
    TObjectCopier copier(source, index);
    TResourcePruner pruner(copier);

    std::vector<TPagePlan> plans;
    plans.reserve(run.Pages.size());
    for (const TSourcePage& page : run.Pages) {
        TPagePlan plan;
        plan.Source = &page;
        plan.Target = index.makeIndirectObject(QPDFObjectHandle::newDictionary());
        if (page.Page.isIndirect()) {
            copier.MapPage(page.Page.getObjGen(), plan.Target);
        }
        plans.push_back(plan);
    }

    // Learn everything about the sources first: the pruner's overrides must be in place before
    // the copier reaches the forms they belong to.
    for (TPagePlan& plan : plans) {
        QPDFObjectHandle sourcePage = plan.Source->Page;
        plan.ContentStreams = ContentStreams(sourcePage.getKey("/Contents"));
        plan.Use = ScanContent(plan.ContentStreams);
        plan.Resources = pruner.PageResources(plan.Source->Resources, plan.Use);
        QPDFObjectHandle annots = sourcePage.getKey("/Annots");
        if (annots.isArray()) {
            for (auto& annot : annots.aitems()) {
                if (annot.isDictionary() && !LeadsNowhere(annot, copier)) {
                    plan.Annotations.push_back(annot);
                    AddAppearances(annot, pruner);
                }
            }
        }
    }

    std::string text = ToWinAnsi(stamp.LinkText);
    bool stamped = !stamp.LinkText.empty();
    QPDFObjectHandle font;
    if (stamped) {
        font = index.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    }
    int64_t lastCopied = run.Pages.back().Number;
    int64_t bigPageIndex = lastCopied < run.TotalPages ? lastCopied : run.TotalPages - 1;

    QPDFObjectHandle pagesRoot = index.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (TPagePlan& plan : plans) {
        TSourcePage page = *plan.Source;
        QPDFObjectHandle target = plan.Target;
        for (auto& [key, value] : page.Page.ditems()) {
            if (OwnPageKeys.count(key) == 0) {
                QPDFObjectHandle copy = copier.Copy(value);
                if (!copy.isNull()) {
                    target.replaceKey(key, copy);
                }
            }
        }
        target.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        target.replaceKey("/Parent", pagesRoot);
        for (auto [key, value] : {std::pair{"/MediaBox", page.MediaBox},
                                  {"/CropBox", page.CropBox},
                                  {"/Rotate", page.Rotate}}) {
            if (!value.isNull()) {
                target.replaceKey(key, copier.Copy(value));
            }
        }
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
            contents.appendItem(index.newStream(std::string("q\n")));
            for (auto& stream : plan.ContentStreams) {
                contents.appendItem(copier.Copy(stream));
            }
            std::string closing = "\n";
            for (int i = 0; i <= plan.Use.UnclosedSaves; ++i) {
                closing += "Q\n";
            }
            closing += StampContent(fontName, text, stamp.TextColour, placement);
            contents.appendItem(index.newStream(closing));
            target.replaceKey("/Contents", contents);
            annots.appendItem(
                RemoteLink(index, placement.LinkRect, stamp.BigFileName, bigPageIndex));
        }
        if (annots.getArrayNItems() > 0) {
            target.replaceKey("/Annots", annots);
        }
        kids.appendItem(target);
    }
    pagesRoot.replaceKey("/Kids", kids);
    pagesRoot.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));
}

} // namespace quorvix
