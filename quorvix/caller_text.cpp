#include "quorvix/caller_text.h"

#ifdef _WIN32
#  include <stdexcept>
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#endif

namespace quorvix {

#ifdef _WIN32

namespace {

// Returns `text` in UTF-16, read in the ANSI code page. std::filesystem::path reads a char text
// as UTF-8 with MinGW, which would not find a file named in code page 1252 ("€uro.pdf").
std::wstring WideFromAnsi(const char* text) {
    int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        throw std::runtime_error("text not in the ANSI code page");
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length) != length) {
        throw std::runtime_error("text not in the ANSI code page");
    }
    wide.pop_back(); // the NUL
    return wide;
}

} // namespace

std::filesystem::path PathFromCallerText(const char* name) {
    return std::filesystem::path(WideFromAnsi(name));
}

std::string Utf8FromCallerText(const char* text) {
    std::wstring wide = WideFromAnsi(text);
    if (wide.empty()) {
        return {};
    }
    int size = static_cast<int>(wide.size());
    int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        throw std::runtime_error("text not convertible to UTF-8");
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    if (::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr,
                              nullptr) != length) {
        throw std::runtime_error("text not convertible to UTF-8");
    }
    return utf8;
}

#else

std::filesystem::path PathFromCallerText(const char* name) {
    return std::filesystem::path(name);
}

std::string Utf8FromCallerText(const char* text) {
    return std::string(text);
}

#endif

} // namespace quorvix
