#pragma once

// A stand-in for the library function Quorvix that records its calls and returns a chosen result.

#include "core/start_action.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test {

struct TQuorvixCall {
    std::optional<std::string> FileName; // none: a null pointer
    int32_t SeparateAtPage = 0;
    int32_t PageCount = 0;
    std::optional<std::string> LinkText; // none: a null pointer
    int32_t Position = 0;
    int32_t TextColour = 0;

    bool operator==(const TQuorvixCall&) const = default;
};

class TRecordingLibrary {
public:
    std::vector<TQuorvixCall> Calls;
    int32_t Result = 0;
    // Runs inside the call, after it is recorded; may throw.
    std::function<void()> During;

    TQuorvixFunction Function() {
        return [this](const char* fileName, int32_t separateAtPage, int32_t pageCount,
                      const char* linkText, int32_t position, int32_t textColour) {
            Calls.push_back(
                {Text(fileName), separateAtPage, pageCount, Text(linkText), position, textColour});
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
};

} // namespace tarn::test
