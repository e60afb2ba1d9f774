#pragma once

#include <optional>
#include <string>

namespace tarn {

// The lower bound of both page fields.
inline constexpr const char* PageLowerBound = "1";
// The upper bound of the separate-at-page field.
inline constexpr const char* SeparateAtPageUpperBound = "9999";
// The upper bound of the page-count field.
inline constexpr const char* PageCountUpperBound = "999";

// Returns the text that replaces a page field's `text` after a change, or none when the text
// stays: "1" when it sorts below "1", `upperBound` when it sorts above `upperBound`. The texts are
// compared with CompareOrdinal, not read as numbers, so "1x" and "10000" stay below "9999".
std::optional<std::string> GuardPageText(const std::string& text, const std::string& upperBound);

} // namespace tarn
