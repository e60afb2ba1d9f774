#pragma once

#include "quorvix/index/copier.h"
#include "quorvix/index/destinations.h"
#include "quorvix/index/links.h"
#include "quorvix/index/page_run.h"
#include "quorvix/pdf/value.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/read/document.h"

namespace quorvix {
// Apart from the qpdf-based builder's names while both are in the library: see destinations.h.
inline namespace engine {

// Builds the index's outline from the big file's, whose catalog is `catalog`: items that lead into
// the run, with the items above them (leading to the big file); titles, nesting, open state,
// colour and style kept. Long lists of sibling items are taken to follow the order of the pages
// and searched for the run rather than read through. Writes the items through `writer` (what they
// hold through `copier`) and returns the index's value for the catalog's /Outlines: a reference
// to the outline's root, or null when no item leads into the run (nothing is written then).
TValue CopyOutline(TDocument& document, const TValue& catalog, TPdfWriter& writer, TCopier& copier,
                   TDestinationResolver& resolver, const TBigFile& big, const TPageRun& run);

// Returns the index's value for the catalog's /PageMode when the index has an outline: /UseOutlines
// when the big file's catalog `catalog` opens with its outline shown, else null.
TValue OutlinePageMode(TDocument& document, const TValue& catalog);

} // namespace engine
} // namespace quorvix
