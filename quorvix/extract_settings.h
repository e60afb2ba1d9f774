#pragma once

#include <cstdint>
#include <string>

// What one call asks of the index file it writes: the settings that the work of the exported
// function (extract.h) hands to the steps of writing an index file (index_file.h).

namespace quorvix {

// How the index file is written; the defaults are what the exported function uses.
struct TExtractOptions {
    // Writes a fixed document ID instead of a fresh one, so that two runs give the same bytes.
    bool StaticId = false;
};

// The settings of one call, checked.
struct TExtractSettings {
    int64_t SeparateAtPage = 1;
    int64_t PageCount = 1;
    std::string LinkText; // UTF-8; empty: no stamp, no link
    int Position = 1;
    int TextColour = 1;
};

} // namespace quorvix
