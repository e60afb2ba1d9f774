/*
 * Converts UTF-8 to the ANSI code page by way of UTF-16, and reads and writes window texts through
 * the ANSI functions. Both conversions call Windows twice, first for the length and then to fill a
 * string of just that length. A text that cannot be converted or set ends in an exception, for
 * which SetWindowTextAnsi takes the system's wording from SystemErrorText.
 */
#include "win32/ansi_text.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace tarn {

namespace {

int CheckedLength(size_t size) {
    // Windows takes the length as an int, and a larger size would turn negative in the cast.
    if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("A text of more than 2^31 - 1 characters");
    }
    return static_cast<int>(size);
}

} // namespace

std::string AnsiFromUtf8(const std::string& text) {
    // The conversion functions report a length of 0 as an error, so an empty text must return
    // before them.
    if (text.empty()) {
        return {};
    }
    const int length = CheckedLength(text.size());
    const int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        throw std::runtime_error("A text of the layout is no UTF-8: " + text);
    }
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                        wideLength);
    const int ansiLength =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (ansiLength <= 0) {
        throw std::runtime_error("A text of the layout has no ANSI form: " + text);
    }
    std::string ansi(static_cast<size_t>(ansiLength), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), ansiLength, nullptr,
                        nullptr);
    return ansi;
}

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) {
        return {};
    }
    // One character more for the terminating NUL: a length of 2 needs a buffer of 3. The length
    // asked for may be larger than the text, so the result takes the count really copied.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(window, buffer.data(), length + 1);
    return std::string(buffer.data(), static_cast<size_t>(copied > 0 ? copied : 0));
}

void SetWindowTextAnsi(HWND window, const std::string& text) {
    if (!SetWindowTextA(window, text.c_str())) {
        throw std::runtime_error("A text cannot be set: " + SystemErrorText(GetLastError()));
    }
}

std::string SystemErrorText(DWORD error) {
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    // Stays as the result when the system has no message for the code, such as "error 5" for code
    // 5.
    std::string text = "error " + std::to_string(error);
    if (length > 0 && buffer != nullptr) {
        text.assign(buffer, length);
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
    }
    // The system allocated the buffer, so it is freed here, after the copy; null, left by a failed
    // call, does no harm.
    LocalFree(buffer);
    return text;
}

} // namespace tarn
