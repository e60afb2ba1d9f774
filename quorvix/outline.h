#pragma once

#include "quorvix/copier.h"
#include "quorvix/destinations.h"
#include "quorvix/links.h"
#include "quorvix/page_tree.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace quorvix::qpdf_model {

// Builds the index's outline from the big file's: items that lead into the run, with the items
// above them (leading to the big file); titles, nesting, open state, colour and style kept. Long
// lists of sibling items are taken to follow the order of the pages and searched for the run rather
// than read through.
void CopyOutline(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                 TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run);

} // namespace quorvix::qpdf_model
