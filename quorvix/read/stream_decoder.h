#pragma once

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

class TInflater;

// The decoder of the filters that the reader does not decode itself, handed to it from above
// (qpdf's: LZW, ASCII85, ASCIIHex, RunLength, chains of them, other predictors). It decodes `raw`
// under `filter` and `parameters` into `decoded` as DecodeStreamData says, leaving it empty for
// what it does not decode, and returns false only when memory ran out.
using TOtherFilters = bool (*)(std::string_view raw, const TValue& filter, const TValue& parameters,
                               size_t limit, std::optional<std::string>& decoded,
                               bool& exceeded) noexcept;

// Hands the reader `decoder` for the filters it does not decode itself; null (the start): such
// data does not decode. Whoever opens files with the reader sets it before reading; safe from any
// thread, for every decoding after it.
void SetOtherFilters(TOtherFilters decoder) noexcept;

// Decodes `raw`, the data of a stream whose /Filter and /DecodeParms are `filter` and
// `parameters` (resolved, an array's items too), and returns at most `limit` bytes: the data as
// it is without a filter, /FlateDecode (with PNG predictors of one byte a sample) inflated here,
// the other filters through the decoder of SetOtherFilters (nothing without one). Nothing for the
// filters of images (DCT, JBIG2, ...), data that does not decode, and data that decodes to more
// than `limit` (`exceeded`, when given, is set then). Throws only std::bad_alloc.
std::optional<std::string> DecodeStreamData(TInflater& inflater, std::string_view raw,
                                            const TValue& filter, const TValue& parameters,
                                            size_t limit, bool* exceeded = nullptr);

} // namespace quorvix
