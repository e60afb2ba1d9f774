#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// A text as the library receives it: null when empty, otherwise NUL-terminated characters laid
// out as the window toolkit's own strings are, with a 32-bit reference count and a 32-bit length
// in the eight bytes before the first character, so that a library that reads the length finds
// it. The reference count is LibraryTextRefCount, the mark of a constant string that nobody
// frees. The characters live as long as the object.
class TLibraryText {
public:
    static constexpr int32_t LibraryTextRefCount = -1;

    // Copies `text` into the layout. Throws std::length_error for a text longer than 2^31 - 1
    // bytes, whose length the layout cannot hold.
    explicit TLibraryText(const std::string& text);

    TLibraryText(const TLibraryText&) = delete;
    TLibraryText& operator=(const TLibraryText&) = delete;

    // Returns the first character, or null for the empty text.
    const char* Get() const;

private:
    std::vector<char> Buffer;
};

} // namespace tarn
