#pragma once

#include "quorvix/copier.h"
#include "quorvix/destinations.h"

#include <cstdint>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>

namespace quorvix::qpdf_model {

// What the index file needs to lead back into the big file.
struct TBigFile {
    std::string Name; // relative to the index file
    int64_t TotalPages = 0;
};

// Returns a remote go-to action into the big file at the explicit destination `destination`,
// whose first item is replaced by `pageIndex` (from 0); the view (/XYZ ..., /Fit, ...) is kept.
QPDFObjectHandle RemoteGoTo(const TBigFile& big, int64_t pageIndex, QPDFObjectHandle destination);

// Where a link or outline item leads once the index file is built.
struct TTarget {
    enum TKind { None, Nowhere, Local, Remote } Kind = None;
    QPDFObjectHandle Destination = QPDFObjectHandle::newNull(); // Local: explicit, source side
    int64_t PageIndex = -1;                                     // Remote
};

// Resolves the destination of `item` (a link annotation or an outline item): None when it has no
// destination, Nowhere when its destination names nothing, Local when it leads to a copied page,
// Remote when it leads to another page of the big file. Without `wantPageIndex`, a Remote
// target's page number is left for FindPageIndex.
TTarget ResolveTarget(QPDFObjectHandle item, TDestinationResolver& resolver,
                      const TObjectCopier& copier, const TBigFile& big, bool wantPageIndex);

// Finds the page number of a Remote target; it becomes Nowhere when the page cannot be found.
void FindPageIndex(TTarget& target, TDestinationResolver& resolver, const TBigFile& big);

} // namespace quorvix::qpdf_model
