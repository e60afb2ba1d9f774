#pragma once

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <string>
#include <zlib.h>

namespace quorvix {

// The most that DecodeFlatePng inflates a stream to.
constexpr size_t MaxInflated = size_t{1} << 28;

// One zlib inflater, reset for each stream: its state, its window and the buffer it inflates into
// are allocated once, not for every stream.
class TInflater {
public:
    TInflater() = default;
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    ~TInflater() {
        if (Ready) {
            inflateEnd(&Stream);
        }
    }

    // Returns the inflater ready for a new stream, or null when zlib cannot make one.
    z_stream* Begin() {
        if (Ready) {
            return inflateReset(&Stream) == Z_OK ? &Stream : nullptr;
        }
        Stream = z_stream{};
        Ready = inflateInit(&Stream) == Z_OK;
        return Ready ? &Stream : nullptr;
    }

    // Where DecodeFlatePng inflates to before the result takes just the bytes it needs.
    std::string& Buffer() { return Inflated; }

private:
    z_stream Stream{};
    bool Ready = false;
    std::string Inflated;
};

// Decodes `raw`, compressed with /FlateDecode and maybe PNG predictors of one byte a sample (as
// nearly every producer writes cross-reference and object streams), into `decoded`, which needs
// `wanted` bytes at most (0: all of it). `filter` and `parameters` are the stream's /Filter and
// /DecodeParms with any reference resolved (an array's items too). False for any other encoding,
// and for data zlib does not take: qpdf decodes those. Never inflates more than `limit` bytes:
// all of a stream that inflates to more is false, with `exceeded` (when given) set.
bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    const TValue& filter, const TValue& parameters, size_t wanted,
                    std::string& decoded, size_t limit = MaxInflated, bool* exceeded = nullptr);

} // namespace quorvix
