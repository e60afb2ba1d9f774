/*
 * Sorts links and outline items of the big file by where they lead once the index exists, and
 * builds the actions that lead back into the big file. ResolveTarget needs the copier's pages
 * mapped beforehand, since that mapping alone makes a target Local. A caller that declines the
 * page index must run FindPageIndex on a Remote target before passing it to RemoteGoTo.
 */
#include "quorvix/index/links.h"

#include "quorvix/pdf/text_encoding.h"

#include <utility>

namespace quorvix {
namespace {

// Returns the UTF-8 text `utf8` as a PDF text string: in PDFDocEncoding when it has all of its
// characters, else in UTF-16BE with its byte order mark.
std::string TextString(const std::string& utf8) {
    std::string text;
    if (!Utf8ToPdfDoc(utf8, text)) {
        text = Utf8ToUtf16(utf8);
    }
    return text;
}

TValue FileSpec(const std::string& name) {
    TDictionary fileSpec;
    fileSpec.Set("Type", TValue::Name("Filespec"));
    fileSpec.Set("F", TValue::String(name));
    fileSpec.Set("UF", TValue::String(TextString(name)));
    return TValue::Dictionary(std::move(fileSpec));
}

} // namespace

TValue RemoteGoTo(const TBigFile& big, int64_t pageIndex, const TValue& destination) {
    TArray remote{TValue::Integer(pageIndex)};
    if (destination.IsArray() && destination.Items().size() > 1) {
        // Item 0, the source's page, is skipped: with pageIndex 4, [page /XYZ 0 700 null] becomes
        // [4 /XYZ 0 700 null].
        remote.insert(remote.end(), destination.Items().begin() + 1, destination.Items().end());
    } else {
        remote.push_back(TValue::Name("Fit"));
    }
    TDictionary action;
    action.Set("S", TValue::Name("GoToR"));
    action.Set("F", FileSpec(big.Name));
    action.Set("D", TValue::Array(std::move(remote)));
    return TValue::Dictionary(std::move(action));
}

TTarget ResolveTarget(const TValue& item, TDestinationResolver& resolver, const TCopier& copier,
                      const TBigFile& big, bool wantPageIndex) {
    TTarget target;
    TValue destination = resolver.DestinationOf(item);
    if (resolver.Document().Resolve(destination).IsNull()) {
        return target;
    }
    // A destination exists from here on, so failure must not read as None: BuildIndex drops a
    // Nowhere annotation but keeps a None one unchanged.
    target.Kind = TTarget::Nowhere;
    TValue explicitDestination = resolver.Explicit(destination);
    if (explicitDestination.IsNull()) {
        return target;
    }
    // Asked before the move below, which gives the array away.
    bool local = copier.TargetPage(explicitDestination.Items()[0]).has_value();
    target.Destination = std::move(explicitDestination);
    if (local) {
        target.Kind = TTarget::Local;
        return target;
    }
    if (!wantPageIndex) {
        target.Kind = TTarget::Remote; // to be confirmed by FindPageIndex
        return target;
    }
    FindPageIndex(target, resolver, big);
    return target;
}

void FindPageIndex(TTarget& target, TDestinationResolver& resolver, const TBigFile& big) {
    target.Kind = TTarget::Nowhere;
    if (!target.Destination.IsArray() || target.Destination.Items().empty()) {
        return;
    }
    const TValue& page = target.Destination.Items()[0];
    TValue number = resolver.Document().Resolve(page);
    // The first item may already be a page number; otherwise the resolver looks the page up.
    int64_t index = number.IsInteger() ? number.AsInteger() : resolver.PageIndex(page);
    // With TotalPages 10, indexes 0 to 9 pass; others stay Nowhere.
    if (index >= 0 && index < big.TotalPages) {
        target.Kind = TTarget::Remote;
        target.PageIndex = index;
    }
}

} // namespace quorvix
