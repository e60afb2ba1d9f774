#pragma once

#include "quorvix/copier.h"
#include "quorvix/destinations.h"
#include "quorvix/page_tree.h"

#include <qpdf/QPDF.hh>
#include <string>
#include <vector>

namespace quorvix {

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

// Builds the index's outline from the big file's: items that lead into the run, with the items
// above them (leading to the big file); titles, nesting, open state, colour and style kept. Long
// lists of sibling items are taken to follow the order of the pages and searched for the run rather
// than read through.
void CopyOutline(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                 TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run);

// Gives the index the page labels the run's pages have in the big file.
void CopyPageLabels(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                    const TPageRun& run);

// Keeps the form fields whose widgets `widgets` (source annotations kept on copied pages) lie in
// the index: registers the copier overrides that cut the field tree down. Call before copying the
// pages; then call CopyForm with the fields it returns after.
std::vector<QPDFObjectHandle> PrepareForm(QPDF& source, QPDFObjectHandle catalog,
                                          TObjectCopier& copier,
                                          const std::vector<QPDFObjectHandle>& widgets);
void CopyForm(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
              const std::vector<QPDFObjectHandle>& fields);

// Gives the index the big file's title, author, subject and keywords, and our producer.
void CopyInfo(QPDF& source, QPDF& index, TObjectCopier& copier);

} // namespace quorvix
