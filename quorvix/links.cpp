/*
 * Works out where a link or outline item leads and builds the action that leads back into the big
 * file. ResolveTarget sorts an item into one of the kinds of TTarget and leaves the page number to
 * FindPageIndex, called at once or later by the caller. A target still Remote after FindPageIndex
 * has a PageIndex within the big file, which RemoteGoTo takes together with the target's
 * Destination.
 */
#include "quorvix/links.h"

namespace quorvix::qpdf_model {
namespace {

QPDFObjectHandle FileSpec(const std::string& name) {
    QPDFObjectHandle fileSpec = QPDFObjectHandle::newDictionary();
    fileSpec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    fileSpec.replaceKey("/F", QPDFObjectHandle::newString(name));
    fileSpec.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
    return fileSpec;
}

} // namespace

QPDFObjectHandle RemoteGoTo(const TBigFile& big, int64_t pageIndex, QPDFObjectHandle destination) {
    QPDFObjectHandle remote = QPDFObjectHandle::newArray();
    remote.appendItem(QPDFObjectHandle::newInteger(pageIndex));
    // Copying starts at item 1 because item 0 is the page: [page /XYZ 0 700 0] with pageIndex 41
    // gives [41 /XYZ 0 700 0], and an array without a view gives [41 /Fit].
    if (destination.isArray() && destination.getArrayNItems() > 1) {
        int n = destination.getArrayNItems();
        for (int i = 1; i < n; ++i) {
            remote.appendItem(destination.getArrayItem(i));
        }
    } else {
        remote.appendItem(QPDFObjectHandle::newName("/Fit"));
    }
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/GoToR"));
    action.replaceKey("/F", FileSpec(big.Name));
    action.replaceKey("/D", remote);
    return action;
}

TTarget ResolveTarget(QPDFObjectHandle item, TDestinationResolver& resolver,
                      const TObjectCopier& copier, const TBigFile& big, bool wantPageIndex) {
    TTarget target;
    QPDFObjectHandle destination = resolver.DestinationOf(item);
    if (resolver.Read(destination).isNull()) {
        return target;
    }
    target.Kind = TTarget::Nowhere;
    QPDFObjectHandle explicitDestination = resolver.Explicit(destination);
    if (explicitDestination.isNull()) {
        return target;
    }
    QPDFObjectHandle page = explicitDestination.getArrayItem(0);
    target.Destination = explicitDestination;
    if (!copier.TargetPage(page).isNull()) {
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
    QPDFObjectHandle page = target.Destination.getArrayItem(0);
    QPDFObjectHandle number = resolver.Read(page);
    int64_t index = number.isInteger() ? number.getIntValue() : resolver.PageIndex(page);
    // Only a number in range brings Remote back: of 10 pages, index 9 does, while 10 or a negative
    // number leaves Nowhere and PageIndex untouched.
    target.Kind = TTarget::Nowhere;
    if (index >= 0 && index < big.TotalPages) {
        target.Kind = TTarget::Remote;
        target.PageIndex = index;
    }
}

} // namespace quorvix::qpdf_model
