#pragma once

// A stand-in for the library function Quorvix that records its calls and returns a chosen result,
// for the tests of the start action and of each front end.

#include "core/start_action.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test {

// The six arguments of one call as the library saw them.
struct TQuorvixCall {
    std::optional<std::string> FileName; // none: a null pointer
    int32_t SeparateAtPage = 0;
    int32_t PageCount = 0;
    std::optional<std::string> LinkText; // none: a null pointer
    int32_t Position = 0;
    int32_t TextColour = 0;

    bool operator==(const TQuorvixCall&) const = default;
};

// The two 32-bit words in front of a text's characters, in the toolkit's string layout: its
// reference count and its length. Zero for a null pointer.
struct TTextHeader {
    int32_t RefCount = 0;
    int32_t Length = 0;
};

// The headers of the two texts of one call.
struct TTextHeaders {
    TTextHeader FileName;
    TTextHeader LinkText;
};

class TRecordingLibrary {
public:
    std::vector<TQuorvixCall> Calls;
    std::vector<TTextHeaders> Headers; // one for each call, read from the texts it was handed
    int32_t Result = 0;
    // Runs inside the call, after it is recorded; may throw.
    std::function<void()> During;

    TQuorvixFunction Function() {
        return [this](const char* fileName, int32_t separateAtPage, int32_t pageCount,
                      const char* linkText, int32_t position, int32_t textColour) {
            Calls.push_back(
                {Text(fileName), separateAtPage, pageCount, Text(linkText), position, textColour});
            Headers.push_back({Header(fileName), Header(linkText)});
            if (During) {
                During();
            }
            return Result;
        };
    }

private:
    static std::optional<std::string> Text(const char* text) {
        if (text == nullptr) {
            return std::nullopt;
        }
        return std::string(text);
    }

    static TTextHeader Header(const char* text) {
        TTextHeader header;
        if (text != nullptr) {
            std::memcpy(&header.RefCount, text - 8, sizeof header.RefCount);
            std::memcpy(&header.Length, text - 4, sizeof header.Length);
        }
        return header;
    }
};

} // namespace tarn::test
