/*
 * Clamps a page field's text between two bounds in byte order; an empty text sorts lowest and
 * becomes "1".
 */
#include "core/page_guard.h"

#include "core/text.h"

namespace tarn {

std::optional<std::string> GuardPageText(const std::string& text, const std::string& upperBound) {
    if (CompareOrdinal(text, PageLowerBound) < 0) {
        return std::string(PageLowerBound);
    }
    if (CompareOrdinal(text, upperBound) > 0) {
        return upperBound;
    }
    return std::nullopt;
}

} // namespace tarn
