/*
 * Gathers small writes into blocks before they reach the replacement file, and keeps a failure in
 * a flag that is never reset and that Put and Commit turn into an exception.
 */
#include "quorvix/atomic_file.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <cstring>

namespace quorvix {
namespace {

// The writer hands over a few bytes at a time; the file gets them in blocks of this size.
constexpr size_t BlockSize = 64 * 1024;

} // namespace

TAtomicFile::TAtomicFile(std::filesystem::path finalPath, const TFileAccess& access)
    : File(std::move(finalPath), access) {
    Buffer.reserve(BlockSize);
}

void TAtomicFile::write(unsigned char const* data, size_t length) {
    if (Failed) {
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (Buffer.size() + length > BlockSize) {
        // Held bytes go out first to keep the order: with 65,530 held, 10 more would pass 65,536,
        // so the 65,530 are written and the 10 start a new block.
        finish();
        if (length >= BlockSize) {
            WriteToFile(bytes, length);
            return;
        }
    }
    Buffer.insert(Buffer.end(), bytes, bytes + length);
}

void TAtomicFile::finish() {
    if (!Failed && !Buffer.empty()) {
        WriteToFile(Buffer.data(), Buffer.size());
    }
    Buffer.clear();
}

void TAtomicFile::Put(const char* data, size_t length) {
    write(reinterpret_cast<const unsigned char*>(data), length);
    if (Failed) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
}

void TAtomicFile::WriteToFile(const char* data, size_t length) noexcept {
    try {
        File.Write(data, length);
    } catch (...) {
        Failed = true;
    }
}

void TAtomicFile::Commit() {
    // Runs before the check because this last write can fail too, and Replace must not publish an
    // incomplete file.
    finish();
    if (Failed) {
        throw TQuorvixError(QUORVIX_E_WRITE);
    }
    File.Replace();
}

} // namespace quorvix
