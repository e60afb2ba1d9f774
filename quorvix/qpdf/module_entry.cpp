// The one exported function of the qpdf module (libQuorvix-qpdf.so.0), which libQuorvix.so
// loads when a big file needs qpdf (qpdf_edge_loader_posix.cpp).
#include "quorvix/qpdf/edge.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) quorvix::TQpdfEdge*
QuorvixQpdfEdge(const char* build) {
    return build != nullptr && std::strcmp(build, QUORVIX_QPDF_EDGE_BUILD) == 0
               ? &quorvix::QpdfEdgeOfThisBuild()
               : nullptr;
}
