#pragma once

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

// Decodes `raw` through qpdf under the filters `filter` with `parameters` (resolved, an array's
// items too) that qpdf decodes without loss, to at most `limit` bytes. Nothing for a filter qpdf
// does not decode so (images: DCT, JBIG2, ...), for parameters that hold a reference, data that
// does not decode, and data that decodes to more than `limit` (`exceeded`, when given, is set
// then). Throws only std::bad_alloc.
std::optional<std::string> DecodeThroughQpdf(std::string_view raw, const TValue& filter,
                                             const TValue& parameters, size_t limit,
                                             bool* exceeded);

} // namespace quorvix
