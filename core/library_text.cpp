/*
 * Builds one buffer holding count, length, characters and closing NUL, and hands out a pointer
 * past the header; an empty text leaves the buffer empty, which is how Get knows to return null.
 */
#include "core/library_text.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace tarn {

namespace {
constexpr size_t HeaderSize = 2 * sizeof(int32_t);
} // namespace

TLibraryText::TLibraryText(const std::string& text) {
    if (text.empty()) {
        return;
    }
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("text too long for the library");
    }
    const int32_t refCount = LibraryTextRefCount;
    const auto length = static_cast<int32_t>(text.size());
    // For "abc" this is 8 + 3 + 1 = 12 bytes, with the characters at offset 8.
    Buffer.resize(HeaderSize + text.size() + 1);
    std::memcpy(Buffer.data(), &refCount, sizeof refCount);
    std::memcpy(Buffer.data() + sizeof refCount, &length, sizeof length);
    std::memcpy(Buffer.data() + HeaderSize, text.data(), text.size());
    Buffer.back() = '\0';
}

const char* TLibraryText::Get() const {
    return Buffer.empty() ? nullptr : Buffer.data() + HeaderSize;
}

} // namespace tarn
