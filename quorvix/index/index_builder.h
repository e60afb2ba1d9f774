#pragma once

#include "quorvix/index/page_run.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/platform/worker_pool.h"
#include "quorvix/read/document.h"

#include <string>

namespace quorvix {

// What is drawn on every index page and where its link leads.
struct TIndexStamp {
    std::string LinkText;    // UTF-8; empty: no text, no link
    int Position = 1;        // 1 top left ... 6 bottom right
    int TextColour = 1;      // 1 black ... 7 yellow
    std::string BigFileName; // the big file's name, relative to the index file
};

// How the index file is finished.
struct TIndexTrailer {
    std::string Id; // the first and second part of /ID: 16 bytes
};

// Writes the index document through `writer` from the pages of `run` of `source`: each page with
// what it reaches and nothing of the pages left out, its resources cut down to what its content
// uses, links and navigation carried over, and the stamp; then the catalog, the document
// information, the cross-reference table and the trailer. Throws what reading the big file
// throws (TDamagedFile among it) and what writing throws. The pages' content is scanned on
// `workers` (null: here) while the sources are learnt; the index is the same either way.
void BuildIndex(TDocument& source, TPdfWriter& writer, const TPageRun& run,
                const TIndexStamp& stamp, const TIndexTrailer& trailer,
                TWorkerPool* workers = nullptr);

} // namespace quorvix
