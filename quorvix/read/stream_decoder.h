#pragma once

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

class TInflater;

// Decodes `raw`, the data of a stream whose /Filter and /DecodeParms are `filter` and
// `parameters` (resolved, an array's items too), and returns at most `limit` bytes: the data as
// it is without a filter, /FlateDecode (with PNG predictors of one byte a sample) inflated here,
// the other filters that qpdf decodes without loss (LZW, ASCII85, ASCIIHex, RunLength, chains of
// them, other predictors) through qpdf (qpdf_edge.h; nothing where its module is missing). Nothing
// for the filters of images (DCT, JBIG2, ...), data that does not decode, and data that decodes to
// more than `limit` (`exceeded`, when given, is set then). Throws only std::bad_alloc.
std::optional<std::string> DecodeStreamData(TInflater& inflater, std::string_view raw,
                                            const TValue& filter, const TValue& parameters,
                                            size_t limit, bool* exceeded = nullptr);

} // namespace quorvix
