// The application title taken from the program file's path, with a lower-casing of ASCII letters
// in place of the toolkit's.
#include "core/application_title.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarn {
namespace {

std::string AsciiLowerCase(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

TEST(ApplicationTitleFromPath, TakesTheNameUpToItsFirstDotFirstCharacterKept) {
    const struct {
        const char* Path;
        const char* Title;
    } cases[] = {
        {"/opt/tarn/bin/Tarn_Quorvix", "Tarn_quorvix"},
        {"/opt/tarn/Tarn_Quorvix.exe", "Tarn_quorvix"},
        {"/usr/bin/ABC.Def.exe", "Abc"}, // from the first dot on
        {"/opt/v1.2/TOOL", "Tool"},      // a dot in the directory
        {"D:/tools/TOOL", "Tool"},
        {"/bin/tARN", "tarn"}, // the first character stays as it is
        {"/bin/.hidden", ""},
        {"Tarn_Quorvix", "Tarn_quorvix"}, // no directory
        {"/opt/tarn/", ""},
        {"", ""},
        {"/bin/\xC3\x84RGER", "\xC3\x84rger"}, // Ä in UTF-8, one byte in code page 1252
#if defined(_WIN32)
        {"C:\\Program Files\\Tarn\\Tarn_Quorvix.exe", "Tarn_quorvix"},
        {"C:\\v1.2\\ABC.Def.exe", "Abc"},
        {"C:\\tARN.EXE", "tarn"},
        {"C:\\.hidden", ""},
        {"C:Tarn_Quorvix.exe", "Tarn_quorvix"},
        {"C:\\\xC4RGER.exe", "\xC4rger"}, // code page 1252
#else
        {"/opt/C:\\v1.2\\TOOL", "C:\\v1"}, // "\" and ":" are no separators here
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ApplicationTitleFromPath(c.Path, &AsciiLowerCase), c.Title);
    }
}

} // namespace
} // namespace tarn
