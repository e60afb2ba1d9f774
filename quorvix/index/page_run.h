#pragma once

#include "quorvix/index/page_tree.h"
#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"

#include <cstdint>
#include <vector>

namespace quorvix {

// One page of the big file with the attributes it inherits from the page tree resolved: each is
// the page's own value, else the nearest ancestor's, else null. Values are the source's, as they
// stand in the page or the node (a reference stays one).
struct TSourcePage {
    TValue Page;        // as its parent names it: a reference, normally
    TValue Value;       // its dictionary
    int64_t Number = 0; // counted from 1
    TValue Resources;
    TValue MediaBox;
    TValue CropBox;
    TValue Rotate;
};

struct TPageRun {
    int64_t TotalPages = 0;
    std::vector<TSourcePage> Pages;
};

// Finds pages `first` to `first + count - 1` (counted from 1, stopping at the last page) of
// `document`. Descends the page tree by its /Count values, reading only the nodes on the way to
// the wanted pages; when the tree turns out to lie about its counts or to loop, it walks the
// whole tree instead, skipping nodes seen before. Never recursive. Throws
// TQuorvixError(QUORVIX_E_DAMAGED) when there is no page tree, QUORVIX_E_LIMITS when it is deeper
// than the library handles. An empty Pages means `first` lies past the last page.
TPageRun FindPageRun(TDocument& document, int64_t first, int64_t count);

// Counts the pages of `document` as FindPageRun's whole walk finds them, each node once;
// `firstPage` (when given) gets the first page as its parent names it. -1 when the catalog has no
// page tree or the tree is deeper than the library handles.
int64_t CountPages(TDocument& document, TValue* firstPage = nullptr);

} // namespace quorvix
