// The system's 8-bit encoding of core/system_text.h on Windows: the ANSI code page.
#include "core/system_text.h"

#include "win32/windows_api.h"

#include <limits>
#include <stdexcept>

namespace tarn {

// Goes through UTF-16, as Windows converts between 8-bit encodings only by way of it. Each half
// calls its function twice, first for the length, then to fill a buffer of that size. With code
// page 1252, "é" goes from two bytes to one wide character to one byte.
std::string SystemTextFromUtf8(const std::string& utf8) {
    // MultiByteToWideChar fails on a length of 0, so without this an empty text would be thrown
    // out as bad UTF-8.
    if (utf8.empty()) {
        return {};
    }
    if (utf8.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("A text of more than 2^31 - 1 characters");
    }
    const int length = static_cast<int>(utf8.size());
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength > 0 ? wideLength : 0), L'\0');
    if (wideLength <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length,
                                               wide.data(), wideLength) != wideLength) {
        throw std::runtime_error("The text is no UTF-8: " + utf8);
    }
    const int ansiLength =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(ansiLength > 0 ? ansiLength : 0), '\0');
    if (ansiLength <= 0 || WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(),
                                               ansiLength, nullptr, nullptr) != ansiLength) {
        throw std::runtime_error("The text has no form in the ANSI code page: " + utf8);
    }
    return ansi;
}

size_t FirstCharacterSize(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    const char* next = CharNextA(text.c_str());
    const auto length = static_cast<size_t>(next - text.c_str());
    // CharNextA stays put on a NUL, so a text starting with one gives 0, raised here to 1.
    return length < 1 ? 1 : (length > text.size() ? text.size() : length);
}

} // namespace tarn
