#pragma once

#include "quorvix/object_reader.h"

#include <cstdint>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <vector>

namespace quorvix::qpdf_model {

// One page of the big file with the attributes it inherits from the page tree resolved: each is
// the page's own value, else the nearest ancestor's, else null.
struct TSourcePage {
    QPDFObjectHandle Page = QPDFObjectHandle::newNull();
    int64_t Number = 0; // counted from 1
    QPDFObjectHandle Resources = QPDFObjectHandle::newNull();
    QPDFObjectHandle MediaBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle CropBox = QPDFObjectHandle::newNull();
    QPDFObjectHandle Rotate = QPDFObjectHandle::newNull();
};

struct TPageRun {
    int64_t TotalPages = 0;
    std::vector<TSourcePage> Pages;
};

// Tells whether `node` (a node of the page tree or a reference to it, read through `reader`) is
// an inner node of the page tree rather than a page: a dictionary with /Kids whose /Type is not
// /Page.
bool IsPageTreeNode(TObjectReader& reader, QPDFObjectHandle node);

// Finds pages `first` to `first + count - 1` (counted from 1, stopping at the last page) of
// `pdf`. Descends the page tree by its /Count values, reading only the nodes on the way to the
// wanted pages, through `reader`; when the tree turns out to lie about its counts or to loop, it
// walks the whole tree instead, skipping nodes seen before: that walk takes each node's /Kids and
// inherited attributes from qpdf, which resolves them, and asks `reader` only whether a kid is an
// inner node (IsPageTreeNode). Never recursive. Throws TQuorvixError(QUORVIX_E_DAMAGED) when there
// is no page tree, QUORVIX_E_LIMITS when it is deeper than the library handles. An empty Pages
// means `first` lies past the last page.
TPageRun FindPageRun(TObjectReader& reader, int64_t first, int64_t count);

// Counts the pages of `reader`'s file as FindPageRun's whole walk finds them, reading every node
// and page through `reader` alone (qpdf resolves none of them), each node once; `firstPage`
// (when given) gets the first page as its parent names it. -1 when the catalog has no page tree
// or the tree is deeper than the library handles.
int64_t CountPages(TObjectReader& reader, QPDFObjectHandle* firstPage = nullptr);

} // namespace quorvix::qpdf_model
