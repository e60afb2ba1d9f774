#pragma once

#include "quorvix.h"
#include "quorvix/atomic_file.h"
#include "quorvix/error.h"
#include "quorvix/extract_settings.h"
#include "quorvix/index/index_builder.h"
#include "quorvix/index/page_run.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/read/document.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The steps of writing one index file, the same whether the library's own reader or qpdf's edge
// reads the big file (extract.cpp).

namespace quorvix {

// Results from QUORVIX_ERROR_FIRST on would read as errors.
constexpr int64_t MaxResult = QUORVIX_ERROR_FIRST - 1;

// What failures mean while the big file is opened, and while the index is written.
constexpr TStepCodes Opening{QUORVIX_E_DAMAGED, QUORVIX_E_UNREADABLE};
constexpr TStepCodes Writing{QUORVIX_E_WRITE, QUORVIX_E_WRITE};

// Finds pages `first` to `first + count - 1` of `document`. Throws TQuorvixError, with
// QUORVIX_E_SEPARATE_AT_PAGE when `first` lies past the last page.
TPageRun FindRun(TDocument& document, int64_t first, int64_t count);

// What the index just written must show when it is read back: as many pages as the run, and
// on its first page the content streams of the big file's first page, each decoding as there
// (where it decodes there), with the stamp's two streams around them when the index is stamped.
struct TReadBack {
    size_t Pages = 0;
    bool Stamped = false;
    std::vector<std::optional<std::string>> Streams; // decoded; left out of a stamped index
    size_t StreamCount = 0;
    bool Encrypted = false; // encrypted as its big file: qpdf's edge reads it back
};

// Returns what the index of `run` of `source` must show when it is read back.
TReadBack ExpectedReadBack(TDocument& source, const TPageRun& run, bool stamped);

// Tells whether the index `written` reads back as `expected` says. Catches what was written but
// cannot be read again, such as the encryption of a big file whose encryption dictionary lies
// about its key.
bool ReadsBack(TDocument& written, const TReadBack& expected);

// Builds the index of `run` of `source` and writes it through `sink`.
void Build(TDocument& source, const TPageRun& run, const TIndexStamp& stamp, TByteSink& sink,
           const TExtractOptions& options, const std::filesystem::path& bigFile);

// Reads the index just written back as big files are read: through the library's own reader,
// or for an encrypted index, which that refuses, through qpdf's edge. Then puts it in place.
// Throws TQuorvixError(QUORVIX_E_WRITE) when it does not read back as `expected` says.
void ReadBackAndCommit(TAtomicFile& file, const TReadBack& expected);

// Returns the stamp that the settings ask for on the index of `bigFile`.
TIndexStamp StampOf(const TExtractSettings& settings, const std::filesystem::path& bigFile);

} // namespace quorvix
