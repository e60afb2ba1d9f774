#pragma once

#include "quorvix/platform/platform_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvix {

// The big file read at offsets through a window of 64 KiB: the many small reads of a reader
// (an object's first bytes, the bytes after a stream's data) cost no system call while they stay
// inside the window, and a longer read is one call of its own.
class TFileWindow {
public:
    // Reads `file`, which must stay open; `name` names it in messages.
    TFileWindow(TReadOnlyFile& file, std::string name);

    int64_t Size() const { return File.Size(); }
    const std::string& Name() const { return FileName; }

    // Returns up to `length` bytes at `offset`: fewer only at the end of the file, none at or
    // past it. Valid until the next call. Throws std::runtime_error when the system cannot read.
    std::string_view At(int64_t offset, size_t length);

    // Appends the `length` bytes at `offset` to `out`. Throws TDamagedFile when the file ends
    // before them, std::runtime_error when the system cannot read.
    void Append(int64_t offset, int64_t length, std::string& out);

private:
    TReadOnlyFile& File;
    std::string FileName;
    std::string Window;
    int64_t WindowStart = 0;
    size_t WindowLength = 0;
    std::string Long; // a read longer than the window
};

} // namespace quorvix
