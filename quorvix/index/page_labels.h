#pragma once

#include "quorvix/index/copier.h"
#include "quorvix/index/page_run.h"
#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"

namespace quorvix {
// Apart from the qpdf-based builder's names while both are in the library: see destinations.h.
inline namespace engine {

// Returns the index's value for the catalog's /PageLabels: the labels that the run's pages have in
// the big file whose catalog is `catalog` (a number tree of one node, its values taken through
// `copier`), or null when the big file has none.
TValue CopyPageLabels(TDocument& document, const TValue& catalog, TCopier& copier,
                      const TPageRun& run);

} // namespace engine
} // namespace quorvix
