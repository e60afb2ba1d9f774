#pragma once

// The platform's file calls, one small class for each job the library has: reading the big file
// at any offset, and writing an index file that replaces the older one only when it is complete.
// Nothing else of the library calls the system for files; each platform has its implementation
// (platform_file_posix.cpp, ...), the rest of the library is the same everywhere.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quorvix {

// Who may read a file: its permission bits (0666 where the platform has none) and its group (-1
// where the platform has none).
struct TFileAccess {
    uint32_t Permissions = 0666;
    int64_t Group = -1;
};

// A regular file opened for reading, shared with other programs that read or write it.
class TReadOnlyFile {
public:
    // Opens `path` without waiting for anything (a FIFO or a device that the name has become
    // meanwhile does not block) and checks on what it opened that it is a regular file. Throws
    // TQuorvixError(QUORVIX_E_UNREADABLE) when it cannot be opened or is not a regular file.
    explicit TReadOnlyFile(const std::filesystem::path& path);
    ~TReadOnlyFile();

    TReadOnlyFile(TReadOnlyFile&& other) noexcept;
    TReadOnlyFile& operator=(TReadOnlyFile&&) = delete;
    TReadOnlyFile(const TReadOnlyFile&) = delete;
    TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

    // The file's size when it was opened.
    int64_t Size() const { return SizeValue; }

    // Who may read the file.
    const TFileAccess& Access() const { return AccessValue; }

    // Reads up to `length` bytes at `offset` into `data` and returns how many it read: fewer only
    // at the end of the file. Throws std::runtime_error when the system cannot read.
    size_t ReadAt(char* data, size_t length, int64_t offset);

private:
    friend class TReplacementFile;
    TReadOnlyFile() = default;
    // Takes the open `handle`, which must be a regular file.
    void Adopt(std::intptr_t handle);

    std::intptr_t Handle = -1;
    int64_t SizeValue = 0;
    TFileAccess AccessValue;
};

// A new file that takes the place of `target` only once it is complete. Until Replace, and after
// any failure, `target` is left as it was, and no reader ever sees a part-written file.
//
// Linux: the data goes to an unnamed file in the directory of `target` (O_TMPFILE), so that a
// run killed at any moment before Replace leaves nothing behind. Replace flushes it to disk and
// gives it the name `target`: directly when there is no `target` yet, otherwise under a temporary
// name beside it that is at once renamed over `target` (only a run killed in that instant leaves
// the complete, flushed file under the temporary name). Where the file system has no unnamed
// files, the data goes to a temporary file created exclusively beside `target` from the start.
// Windows: a temporary file created exclusively beside `target` to be deleted when its handle is
// closed, so that the system removes it also when the process ends first; Replace flushes it,
// gives it a second temporary name (a hard link, or a copy where the volume has none), closes it
// and moves the second name over `target` (only a run ended in between leaves the complete file
// under that name).
class TReplacementFile {
public:
    // Creates the new file beside `target` with the permission bits of `access`, less those the
    // process's umask takes away, and where the platform has groups, in the group of `access`;
    // when the caller may not give it that group, it gets no group permissions at all. Throws
    // TQuorvixError(QUORVIX_E_WRITE).
    TReplacementFile(std::filesystem::path target, const TFileAccess& access);
    // Removes the new file unless it has replaced `target`.
    ~TReplacementFile();

    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // Appends `length` bytes. Throws TQuorvixError(QUORVIX_E_WRITE) when not all are written.
    void Write(const char* data, size_t length);

    // Opens what was written so far for reading, as any reader would open it (on Linux with the
    // caller's own rights: a file the umask left unreadable cannot be read back). Throws
    // TQuorvixError(QUORVIX_E_WRITE) when it cannot.
    TReadOnlyFile OpenForReading();

    // Flushes the data to disk, closes the file and puts it in the place of `target`. Throws
    // TQuorvixError(QUORVIX_E_WRITE); the new file is gone then and `target` unchanged, unless
    // only the last step failed: flushing the directory after the rename, when the new file is
    // in place already but may not last.
    void Replace();

private:
    void CreateNamed(const TFileAccess& access);
    void Discard() noexcept;

    std::filesystem::path Target;
    std::filesystem::path Temporary; // empty for an unnamed file
    std::intptr_t Handle = -1;
};

} // namespace quorvix
