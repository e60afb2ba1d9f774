#pragma once

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <string>
#include <zlib.h>

struct libdeflate_decompressor;

namespace quorvix {

// The most that DecodeFlatePng inflates a stream to.
constexpr size_t MaxInflated = size_t{1} << 28;

// The inflaters of one reader, kept from stream to stream with the buffer they inflate into:
// libdeflate's for a stream inflated whole, zlib's for as much of a stream as is wanted (data that
// need not end). Each is made when it is first needed; neither is shared with another TInflater,
// so readers on different threads each use their own.
class TInflater {
public:
    TInflater();
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    ~TInflater();

    // Returns libdeflate's decompressor, or null when libdeflate cannot make one.
    libdeflate_decompressor* Whole();

    // Returns zlib's inflater ready for a new stream, or null when zlib cannot make one.
    z_stream* Begin();

    // Where DecodeFlatePng inflates to before the result takes just the bytes it needs.
    std::string& Buffer() { return Inflated; }

private:
    z_stream Stream{};
    bool Ready = false;
    libdeflate_decompressor* Decompressor = nullptr;
    std::string Inflated;
};

// Decodes `raw`, compressed with /FlateDecode and maybe PNG predictors of one byte a sample (as
// nearly every producer writes cross-reference and object streams), into `decoded`, which needs
// `wanted` bytes at most (0: all of it). `filter` and `parameters` are the stream's /Filter and
// /DecodeParms with any reference resolved (an array's items too). False for any other encoding,
// and for data that does not inflate: qpdf decodes those. All of a stream (`wanted` 0) must end,
// and what follows its end is not looked at; with `wanted`, data that stops short or is damaged
// past its start gives what inflates before that. Never inflates more than `limit` bytes: all of
// a stream that inflates to more is false, with `exceeded` (when given) set.
bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    const TValue& filter, const TValue& parameters, size_t wanted,
                    std::string& decoded, size_t limit = MaxInflated, bool* exceeded = nullptr);

} // namespace quorvix
