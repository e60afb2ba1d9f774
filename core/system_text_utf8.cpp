#include "core/system_text.h"

namespace tarn {

std::string SystemTextFromUtf8(const std::string& utf8) {
    return utf8;
}

size_t FirstCharacterSize(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    // A lead byte announces how many continuation bytes (10xxxxxx) follow. A malformed sequence
    // yields its lead byte and the continuation bytes that are really there.
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t expected = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 3;
    }
    size_t length = 1;
    while (length <= expected && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

} // namespace tarn
