/*
 * Queues each stream's data as a compression task on an ordered pipeline and hands the results
 * back in the order given.
 */
#include "quorvix/pdf/stream_compression.h"

#include <utility>

namespace quorvix {

TStreamCompression::TStreamCompression(TWorkerPool* workers, size_t depth, TCompress compress)
    : Compress(compress), Pipeline(workers, depth) {}

TStreamCompression::~TStreamCompression() = default;

bool TStreamCompression::Full() const {
    return Pipeline.Full();
}

void TStreamCompression::Submit(std::string data) {
    // The task owns its data and a copy of the function pointer, so it reads nothing from this
    // object.
    Pipeline.Submit([compress = Compress, data = std::move(data)]() {
        std::optional<std::string> compressed = compress(data);
        return compressed ? TData{std::move(*compressed), true} : TData{data, false};
    });
}

TStreamCompression::TData TStreamCompression::Take() {
    return Pipeline.Take();
}

} // namespace quorvix
