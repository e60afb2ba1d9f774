#pragma once

#include "quorvix/platform/platform_file.h"

#include <cstdint>
#include <filesystem>
#include <qpdf/InputSource.hh>
#include <string>
#include <vector>

namespace quorvix {

// The big file as qpdf reads it: opened read-only, read at an offset through a window of 64 KiB,
// so that qpdf's many small seeks and reads (a cross-reference table is read line by line) cost
// no system call while they stay inside the window.
//
// What qpdf reads of it is bounded: once it has taken ReadBudget(size) bytes (reads and lines
// looked through), as a damaged file made to cost makes its repair read the file again and
// again, every read and search throws TQuorvixError(QUORVIX_E_DAMAGED), and Exhausted() tells
// so to a caller for whom qpdf may have taken that for damage of its own and gone on.
class TFileSource : public InputSource {
public:
    // What qpdf may read of a file of `size` bytes: many times more than reading and repairing
    // a sound or damaged file takes.
    static constexpr qpdf_offset_t ReadBudget(qpdf_offset_t size) {
        constexpr qpdf_offset_t Floor = qpdf_offset_t{64} << 20;
        constexpr qpdf_offset_t Times = 32;
        return size > (INT64_MAX - Floor) / Times ? INT64_MAX : Floor + Times * size;
    }

    // Whether qpdf read past its budget.
    bool Exhausted() const { return Read > Budget; }

    // Opens `path` for reading. Throws TQuorvixError(QUORVIX_E_UNREADABLE).
    explicit TFileSource(const std::filesystem::path& path);
    // Reads `file`, opened already, under the name `name`.
    TFileSource(TReadOnlyFile file, std::string name);
    ~TFileSource() override;

    // Who may read the file.
    const TFileAccess& Access() const { return FileValue.Access(); }

    // The file itself, for reading it at offsets of one's own.
    TReadOnlyFile& File() { return FileValue; }

    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return Name; }
    qpdf_offset_t tell() override { return Position; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { Position = 0; }
    size_t read(char* data, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Makes the window hold the byte at `offset`; returns false at or past the end.
    bool Load(qpdf_offset_t offset);
    // Counts `bytes` more taken by qpdf; throws once past the budget.
    void Take(qpdf_offset_t bytes);

    TReadOnlyFile FileValue;
    std::string Name;
    qpdf_offset_t Size = 0;
    qpdf_offset_t Position = 0;
    qpdf_offset_t Budget = 0;
    qpdf_offset_t Read = 0; // what qpdf took so far
    std::vector<char> Window;
    qpdf_offset_t WindowStart = 0;
    qpdf_offset_t WindowLength = 0;
};

} // namespace quorvix
