#pragma once

#include "quorvix/qpdf_edge.h"

namespace quorvix {

// Returns the edge that this build's qpdf part implements (qpdf_edge.h): what the module's
// factory hands out on Linux, and what QpdfEdge returns where the part is linked in.
TQpdfEdge& QpdfEdgeOfThisBuild() noexcept;

} // namespace quorvix
