#pragma once

#include "quorvix/copier.h"
#include "quorvix/page_tree.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace quorvix::qpdf_model {

// Gives the index the page labels the run's pages have in the big file.
void CopyPageLabels(QPDFObjectHandle catalog, QPDF& index, TObjectCopier& copier,
                    const TPageRun& run);

} // namespace quorvix::qpdf_model
