#pragma once

// Content streams scanned ahead on worker threads: the calling thread reads each stream's bytes
// from the big file (the reader is one thread's), a worker inflates them and runs the content
// scanner over them, and the results are taken in the order the streams were listed. What a
// stream was found to use is what ScanStream finds, so pruning comes out the same.

#include "quorvix/index/content_scanner.h"
#include "quorvix/pdf/value.h"
#include "quorvix/platform/ordered_pipeline.h"
#include "quorvix/read/document.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace quorvix {

// What scanning one content stream gave: its use, and the decoded bytes read of it (ScanStream's
// `scanned`).
struct TStreamScan {
    TContentUse Use;
    uint64_t Scanned = 0;
};

class TScanAhead {
public:
    // Scans `streams` of `document` on `workers`, each at most `limit` decoded bytes, in batches
    // of their order, a few batches at a time; a stream listed twice is scanned once. `document`
    // and `workers` must outlive the object.
    TScanAhead(TDocument& document, TWorkerPool& workers, const std::vector<TRef>& streams,
               uint64_t limit);

    // Returns what ScanStream(document, stream, limit) returns and scans, for a stream listed
    // and not yet taken, and `limit` at most the one it was scanned with; nothing otherwise (the
    // caller scans it itself). Throws what ScanStream throws (TDamagedFile).
    std::optional<TStreamScan> Take(TRef stream, uint64_t limit);

private:
    // A stream's scan as a worker made it.
    struct TResult {
        TRef Stream;
        TStreamScan Scan;
        bool Fits = false; // the data was had, FitSize bytes of it, and all scanned
        uint64_t FitSize = 0;
        bool Elsewhere = false;   // its filters are the decoder's from above: scanned by the caller
        std::exception_ptr Error; // what reading it threw, thrown when it is asked for
    };
    // What a worker is handed for one stream, read on the calling thread.
    struct TInput;
    TInput Read(TRef stream) const;
    static TResult Scan(TInput& input);
    // Submits batches of streams until as many are in flight as the pipeline takes, or their
    // bytes pass the bound.
    void Refill();

    TDocument& Document;
    uint64_t Limit;
    std::vector<TRef> Streams;     // in order, each once
    size_t Next = 0;               // the first not yet submitted
    std::map<TRef, size_t> Places; // of the streams not yet asked for, in Streams
    std::map<TRef, TResult> Taken; // taken from the pipeline, not yet asked for
    std::deque<size_t> RawSizes;   // the bytes each batch in flight holds, in order
    size_t RawInFlight = 0;
    TOrderedPipeline<std::vector<TResult>> Pipeline;
};

} // namespace quorvix
