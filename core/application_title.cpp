/*
 * Reduces a program's path to a title by cutting the directory, then the extension, so
 * "/opt/TARN.bin" gives "Tarn" with an ordinary `lowerCase`.
 */
#include "core/application_title.h"

#include "core/text.h"

namespace tarn {

std::string ApplicationTitleFromPath(const std::string& programPath, TLowerCase lowerCase) {
#if defined(_WIN32)
    const char* const separators = "\\/:";
#else
    const char* const separators = "/";
#endif
    const size_t separator = programPath.find_last_of(separators);
    std::string name =
        separator == std::string::npos ? programPath : programPath.substr(separator + 1);
    // Without a dot, find returns npos and the whole name stays.
    name = name.substr(0, name.find('.'));
    const std::string first = FirstCharacter(name);
    return first + lowerCase(name.substr(first.size()));
}

} // namespace tarn
