// qpdf's edge linked into the same binary (Quorvix.dll, the qpdf module itself, the tests).
#include "quorvix/qpdf_edge.h"

#include "quorvix/qpdf/edge.h"

namespace quorvix {

TQpdfEdge* QpdfEdge() noexcept {
    return &QpdfEdgeOfThisBuild();
}

} // namespace quorvix
