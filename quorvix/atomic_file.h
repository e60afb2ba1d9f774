#pragma once

#include <cstdio>
#include <filesystem>

namespace quorvix {

// A file that appears under its final name only when it is complete. The data goes to a new
// temporary file in the same directory, created exclusively with the permissions the umask
// leaves; Commit flushes it to disk and renames it over the final name. Until then, and after
// any failure, the final name is untouched and the temporary file is removed again.
class TAtomicFile {
public:
    // Creates the temporary file beside `finalPath`. Throws TQuorvixError(QUORVIX_E_WRITE).
    explicit TAtomicFile(std::filesystem::path finalPath);
    ~TAtomicFile();

    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // The open temporary file, for writing; owned by this object.
    std::FILE* Stream() const { return File; }

    // Flushes, syncs and closes the temporary file and renames it to the final name. Throws
    // TQuorvixError(QUORVIX_E_WRITE); the temporary file is gone then.
    void Commit();

private:
    void Discard() noexcept;

    std::filesystem::path FinalPath;
    std::filesystem::path TempPath;
    std::FILE* File = nullptr;
    bool Committed = false;
};

} // namespace quorvix
