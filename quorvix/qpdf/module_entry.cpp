// The one exported function of the qpdf module (libQuorvix-qpdf.so.0), which libQuorvix.so
// loads when a big file needs qpdf (qpdf_edge_loader_posix.cpp).
#include "quorvix/qpdf/edge.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) quorvix::TQpdfEdge*
QuorvixQpdfEdge(int32_t version) {
    return version == quorvix::QpdfEdgeVersion ? &quorvix::QpdfEdgeOfThisBuild() : nullptr;
}
