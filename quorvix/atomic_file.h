#pragma once

#include "quorvix/pdf/byte_sink.h"
#include "quorvix/platform/platform_file.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvix {

// The index file: bytes that go, in blocks, to a file that appears under its final name only when
// it is complete (TReplacementFile). Until Commit, and after any failure, the final name is
// untouched. The library's writer (TPdfWriter) sees it as a sink; qpdf's, which encrypts an
// index, writes to it through write and finish (edge_document.h).
class TAtomicFile : public TByteSink {
public:
    // Creates the new file beside `finalPath`, as open as `access` lets it be (less the umask;
    // TReplacementFile). Throws TQuorvixError(QUORVIX_E_WRITE).
    TAtomicFile(std::filesystem::path finalPath, const TFileAccess& access);

    // Appends bytes; finish writes what is held back. Neither throws: qpdf's writer finishes
    // its pipelines in destructors. A failure is kept, later bytes are dropped, and Commit
    // reports it.
    void write(unsigned char const* data, size_t length);
    void finish();

    // TByteSink: appends bytes as write does, and throws TQuorvixError(QUORVIX_E_WRITE) at once
    // when they, or any bytes before them, could not be written.
    void Put(const char* data, size_t length) override;

    // What was written, complete once finish has run, opened for reading it back before Commit.
    // Throws TQuorvixError(QUORVIX_E_WRITE) when the caller cannot read it.
    TReadOnlyFile OpenForReading() { return File.OpenForReading(); }

    // Writes what is held back, flushes the file to disk and renames it to the final name.
    // Throws TQuorvixError(QUORVIX_E_WRITE); the temporary file is gone then.
    void Commit();

    // Whether a write has failed; Commit then throws.
    bool HasFailed() const { return Failed; }

private:
    void WriteToFile(const char* data, size_t length) noexcept;

    TReplacementFile File;
    std::vector<char> Buffer;
    bool Failed = false;
};

} // namespace quorvix
