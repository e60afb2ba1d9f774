#pragma once

#include "quorvix/extract_settings.h"

#include <cstdint>
#include <filesystem>

namespace quorvix {

// Does the work of Quorvix (see quorvix.h) for the arguments as it receives them: writes the
// index file of the PDF file `fileName`, or of every PDF file directly in the directory
// `fileName`, and returns the number of pages, or of index files, written. Throws on failure:
// TQuorvixError with its code, or an exception of qpdf or the standard library that
// CodeOfCurrentException turns into a code.
int32_t Extract(const char* fileName, int32_t separateAtPage, int32_t pageCount,
                const char* linkText, int32_t position, int32_t textColour,
                const TExtractOptions& options = {});

// Writes the index file of the one PDF file `bigFile` and returns its number of pages.
int32_t ExtractFile(const std::filesystem::path& bigFile, const TExtractSettings& settings,
                    const TExtractOptions& options);

} // namespace quorvix
