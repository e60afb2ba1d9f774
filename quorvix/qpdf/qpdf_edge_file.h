#pragma once

#include "quorvix/error.h"
#include "quorvix/platform/platform_file.h"
#include "quorvix/qpdf_edge.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorvix {

// Hands `file`, named `name`, to qpdf as TQpdfEdge::OpenFile says (qpdf_edge.h): read through a
// bounded window (file_source.h), opened by qpdf with its repair, or rebuilt (recovery.h), as a
// TQpdfDocument behind the edge's calls; its index encrypted by qpdf's writer. Returns 0 and sets
// `opened`, or returns the failure's code.
int32_t OpenThroughQpdf(TReadOnlyFile file, const std::string& name, TStepCodes codes,
                        std::unique_ptr<TQpdfEdgeFile>& opened) noexcept;

} // namespace quorvix
