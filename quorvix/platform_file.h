#pragma once

// The platform's file calls, one small class for each job the library has: reading the big file
// at any offset, and writing an index file that replaces the older one only when it is complete.
// Nothing else of the library calls the system for files; each platform has its implementation
// (platform_file_posix.cpp, ...), the rest of the library is the same everywhere.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quorvix {

// A regular file opened for reading, shared with other programs that read or write it.
class TReadOnlyFile {
public:
    // Opens `path`. Throws TQuorvixError(QUORVIX_E_UNREADABLE) when it cannot be opened or is not
    // a regular file.
    explicit TReadOnlyFile(const std::filesystem::path& path);
    ~TReadOnlyFile();

    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // The file's size when it was opened.
    int64_t Size() const { return SizeValue; }

    // The file's permission bits (0666 where the platform has none).
    uint32_t Permissions() const { return PermissionsValue; }

    // Reads up to `length` bytes at `offset` into `data` and returns how many it read: fewer only
    // at the end of the file. Throws std::runtime_error when the system cannot read.
    size_t ReadAt(char* data, size_t length, int64_t offset);

private:
    std::intptr_t Handle = -1;
    int64_t SizeValue = 0;
    uint32_t PermissionsValue = 0666;
};

// A new file that takes the place of `target` only once it is complete. The data goes to a
// temporary file created exclusively in the same directory; Replace flushes it to disk and puts
// it in the place of `target` in one step. Until then, and after any failure, `target` is left as
// it was and the temporary file is removed again: no reader ever sees a part-written file.
class TReplacementFile {
public:
    // Creates the temporary file beside `target` with the permission bits `permissions`, less
    // those the process's umask takes away. Throws TQuorvixError(QUORVIX_E_WRITE).
    TReplacementFile(std::filesystem::path target, uint32_t permissions);
    // Removes the temporary file unless it has replaced `target`.
    ~TReplacementFile();

    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Appends `length` bytes. Throws TQuorvixError(QUORVIX_E_WRITE) when not all are written.
    void Write(const char* data, size_t length);

    // Flushes the data to disk, closes the file and puts it in the place of `target`. Throws
    // TQuorvixError(QUORVIX_E_WRITE); the temporary file is gone then and `target` unchanged.
    void Replace();

    // The temporary file's path (empty once it is gone).
    const std::filesystem::path& TemporaryPath() const { return Temporary; }

private:
    void Discard() noexcept;

    std::filesystem::path Target;
    std::filesystem::path Temporary;
    std::intptr_t Handle = -1;
};

// The steps of a TReplacementFile at which the system can fail.
enum class TReplacementStep { Create, Write, Flush, Close, Replace, Count };

// For tests: makes the `nth` next `step` of any TReplacementFile fail as a full disk would
// (counting from 1: 1 is the next one); 0 turns that fault off. One process, one thread.
void InjectReplacementFault(TReplacementStep step, int nth);

// For the implementations: true when the fault injected for `step` is due now.
bool ReplacementFaultDue(TReplacementStep step) noexcept;

} // namespace quorvix
