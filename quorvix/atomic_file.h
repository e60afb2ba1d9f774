#pragma once

#include "quorvix/platform_file.h"

#include <cstdint>
#include <filesystem>
#include <qpdf/Pipeline.hh>
#include <vector>

namespace quorvix {

// The index file as qpdf's writer sees it: a pipeline whose bytes go, in blocks, to a file that
// appears under its final name only when it is complete (TReplacementFile). Until Commit, and
// after any failure, the final name is untouched.
class TAtomicFile : public Pipeline {
public:
    // Creates the temporary file beside `finalPath` with the permission bits `permissions` (less
    // the umask). Throws TQuorvixError(QUORVIX_E_WRITE).
    TAtomicFile(std::filesystem::path finalPath, uint32_t permissions);

    // Pipeline: appends bytes; finish writes what is held back. Both throw
    // TQuorvixError(QUORVIX_E_WRITE).
    void write(unsigned char const* data, size_t length) override;
    void finish() override;

    // Writes what is held back, flushes the file to disk and renames it to the final name.
    // Throws TQuorvixError(QUORVIX_E_WRITE); the temporary file is gone then.
    void Commit();

private:
    TReplacementFile File;
    std::vector<char> Buffer;
};

} // namespace quorvix
