#include "quorvix/atomic_file.h"

#include <cstring>

namespace quorvix {
namespace {

// The writer hands over a few bytes at a time; the file gets them in blocks of this size.
constexpr size_t BlockSize = 64 * 1024;

} // namespace

TAtomicFile::TAtomicFile(std::filesystem::path finalPath, uint32_t permissions)
    : Pipeline("index file", nullptr), File(std::move(finalPath), permissions) {
    Buffer.reserve(BlockSize);
}

void TAtomicFile::write(unsigned char const* data, size_t length) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (Buffer.size() + length > BlockSize) {
        finish();
        if (length >= BlockSize) {
            File.Write(bytes, length);
            return;
        }
    }
    Buffer.insert(Buffer.end(), bytes, bytes + length);
}

void TAtomicFile::finish() {
    if (!Buffer.empty()) {
        File.Write(Buffer.data(), Buffer.size());
        Buffer.clear();
    }
}

void TAtomicFile::Commit() {
    finish();
    File.Replace();
}

} // namespace quorvix
