#pragma once

#include "quorvix/extract.h"
#include "quorvix/platform/platform_file.h"

#include <cstdint>
#include <filesystem>

namespace quorvix {

// Writes the index file of the big file `big`, opened as `bigFile`, with qpdf reading it
// (TQpdfEdge::ExtractIndex, qpdf_edge.h): qpdf decrypts an encrypted file and repairs a damaged
// one, rebuilding its object table (recovery.h) when its own repair finds no pages. The index is
// built as the library's reader builds it (index_file.h); an encrypted big file's index is built
// in memory first, and qpdf writes it with the big file's encryption, passwords and permissions,
// and reads it back. Returns 0 and sets `pages`, or returns the failure's result code.
int32_t ExtractWithQpdf(TReadOnlyFile big, const std::filesystem::path& bigFile,
                        const TExtractSettings& settings, const TExtractOptions& options,
                        int64_t count, int32_t& pages) noexcept;

} // namespace quorvix
