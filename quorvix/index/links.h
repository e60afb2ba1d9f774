#pragma once

#include "quorvix/index/copier.h"
#include "quorvix/index/destinations.h"
#include "quorvix/pdf/value.h"

#include <cstdint>
#include <string>

namespace quorvix {
// Apart from the qpdf-based builder's names while both are in the library: see destinations.h.
inline namespace engine {

// What the index file needs to lead back into the big file.
struct TBigFile {
    std::string Name; // relative to the index file
    int64_t TotalPages = 0;
};

// Returns a remote go-to action into the big file at the explicit destination `destination`,
// whose first item is replaced by `pageIndex` (from 0); the view (/XYZ ..., /Fit, ...) is kept,
// and is /Fit when `destination` has none. The action is a source-side value (the view's items
// are the source's): it goes into the index through the copier.
TValue RemoteGoTo(const TBigFile& big, int64_t pageIndex, const TValue& destination);

// Where a link or outline item leads once the index file is built.
struct TTarget {
    enum TKind { None, Nowhere, Local, Remote } Kind = None;
    TValue Destination;     // Local, Remote: the explicit destination, source side
    int64_t PageIndex = -1; // Remote
};

// Resolves the destination of `item` (a link annotation or an outline item, or a reference to
// one): None when it has no destination, Nowhere when its destination names nothing, Local when it
// leads to a page the copier copies, Remote when it leads to another page of the big file.
// Without `wantPageIndex`, a Remote target's page number is left for FindPageIndex.
TTarget ResolveTarget(const TValue& item, TDestinationResolver& resolver, const TCopier& copier,
                      const TBigFile& big, bool wantPageIndex);

// Finds the page number of a Remote target; it becomes Nowhere when the page cannot be found.
void FindPageIndex(TTarget& target, TDestinationResolver& resolver, const TBigFile& big);

} // namespace engine
} // namespace quorvix
