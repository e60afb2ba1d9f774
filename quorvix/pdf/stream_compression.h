#pragma once

// The compression of a writer's object streams, on workers while the writer goes on: data given
// in order, taken back compressed in the same order, a few streams in flight at most.

#include "quorvix/platform/ordered_pipeline.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvix {

class TStreamCompression {
public:
    // An object stream's data as it is written: compressed, or as it is where that failed.
    struct TData {
        std::string Bytes;
        bool Compressed = false;
    };
    // Returns `data` compressed, or nothing when that fails. Called from several threads at once.
    using TCompress = std::optional<std::string> (*)(std::string_view data);

    // Compresses with `compress` on `workers` (null: in Submit), at most `depth` streams at once.
    TStreamCompression(TWorkerPool* workers, size_t depth, TCompress compress);
    ~TStreamCompression();

    TStreamCompression(const TStreamCompression&) = delete;
    TStreamCompression& operator=(const TStreamCompression&) = delete;

    // Whether `depth` streams are in flight: Submit must wait for a Take.
    bool Full() const;

    // Starts compressing `data`. A full pipeline is a fault of the caller (std::logic_error).
    void Submit(std::string data);

    // Returns the oldest stream not yet taken, waiting for it; throws what compressing it threw
    // (std::bad_alloc).
    TData Take();

private:
    TCompress Compress;
    TOrderedPipeline<TData> Pipeline;
};

} // namespace quorvix
