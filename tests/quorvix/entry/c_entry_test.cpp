// The exported C function itself, as a program calls it.
#include "quorvix.h"
#include "tests/quorvix/test_support.h"

#include <climits>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace quorvix::test {
namespace {

TEST(CEntry, WritesTheIndexFileAndReturnsItsPageCount) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 6);
    // Three pages from page 2 are pages 2 to 4 of six. The index is written beside the source,
    // with "-idx" put before the extension.
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 2, 3, "Index", 3, 5), 3);
    EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 3u);
    // Page 6 is the last, so only one of the three pages asked for exists and the result is 1. A
    // null fourth argument is no error.
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 6, 3, nullptr, 1, 1), 1);
}

TEST(CEntry, ReturnsErrorCodesAndCanBeCalledAgainAfterThem) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 2);
    // A header with no objects behind it: the file can be opened, so the code is about its content
    // and not about finding it.
    WriteFileBytes(dir / "bad.pdf", "%PDF-1.4 nothing else");
    EXPECT_EQ(Quorvix(nullptr, 1, 1, nullptr, 1, 1), QUORVIX_E_NO_FILE_NAME);
    EXPECT_EQ(Quorvix(CallerName(dir / "bad.pdf").c_str(), 1, 1, "x", 1, 1), QUORVIX_E_DAMAGED);
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 3, 1, "x", 1, 1), QUORVIX_E_SEPARATE_AT_PAGE);
    // The three failed calls before this one must leave nothing behind that changes a good call:
    // both pages are copied and the result is 2.
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 1, 2, "x", 1, 1), 2);
}

// On Windows tests/windows reads Quorvix.dll's export table.
#ifndef _WIN32
TEST(CEntry, TheLibraryExportsQuorvixAndNothingElse) {
    // The posix format puts the name first and the type letter second, the order the sscanf below
    // relies on. If nm cannot run, its output is empty and the comparison at the end fails instead
    // of passing unnoticed.
    std::string command = std::string("nm -D --defined-only --format=posix '") +
                          QUORVIX_LIBRARY_FILE + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> functions;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        char name[4096];
        char type = 0;
        // T is a global function and W a weak one; symbols of other types are passed over. The
        // width 4095 leaves room in `name` for the closing zero.
        if (std::sscanf(line, "%4095s %c", name, &type) == 2 && (type == 'T' || type == 'W')) {
            functions.insert(name);
        }
    }
    ::pclose(pipe);
    // The C runtime's start-up code may add these two to a shared library. Erasing a name that is
    // not in the set does nothing.
    functions.erase("_init");
    functions.erase("_fini");
    // Each under the ABI's version node, which is also exported as a symbol of its own.
    EXPECT_EQ(functions,
              (std::set<std::string>{"Quorvix@@QUORVIX_0", "QuorvixResultText@@QUORVIX_0",
                                     "QuorvixVersion@@QUORVIX_0"}));
}
#endif

TEST(CEntry, QuorvixVersionIsTheHeadersVersion) {
    ASSERT_NE(QuorvixVersion(), nullptr);
    // The function answers from the library that was loaded and the macro from the header this
    // test was built with, so a mismatched pair shows here.
    EXPECT_STREQ(QuorvixVersion(), QUORVIX_VERSION_STRING);
    EXPECT_EQ(std::to_string(QUORVIX_VERSION_MAJOR) + "." + std::to_string(QUORVIX_VERSION_MINOR) +
                  "." + std::to_string(QUORVIX_VERSION_PATCH),
              QUORVIX_VERSION_STRING);
    // Version 1.2.3 would give 10203. Minor and patch have two digits each, so they must stay
    // below 100 or versions would run into each other.
    EXPECT_EQ(QUORVIX_VERSION,
              QUORVIX_VERSION_MAJOR * 10000 + QUORVIX_VERSION_MINOR * 100 + QUORVIX_VERSION_PATCH);
}

#ifndef _WIN32 // the sources are read on the build machine's paths
std::string ReadText(const std::string& path) {
    // A file that cannot be opened gives an empty string and no error, so callers must check that
    // they found something.
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every code of the header has a text of its own, and README's table of result codes shows those
// codes in the header's order with exactly those texts: the texts' one home is the library.
TEST(CEntry, EveryCodeHasItsTextAndReadmeShowsThem) {
    std::string header = ReadText(TARN_SOURCE_DIR "/quorvix/include/quorvix.h");
    std::vector<int32_t> codes;
    std::regex define(R"(\n#define QUORVIX_E_\w+ (9\d{3})\n)");
    for (std::sregex_iterator it(header.begin(), header.end(), define), end; it != end; ++it) {
        codes.push_back(std::stoi((*it)[1]));
    }
    // If neither file could be read, both lists would be empty and the comparison at the end would
    // hold without having checked anything.
    ASSERT_FALSE(codes.empty()) << "the header's codes were not found";

    std::set<std::string> texts;
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        std::string text = QuorvixResultText(code);
        // These are the two fallback texts, for a number without a text inside the error range and
        // for one outside it. Either would mean that the code has no text of its own.
        EXPECT_NE(text, "unknown error");
        EXPECT_NE(text, "no error");
        EXPECT_TRUE(texts.insert(text).second) << "two codes share the text " << text;
    }

    std::string readme = ReadText(TARN_SOURCE_DIR "/README.md");
    std::vector<int32_t> readmeCodes;
    // The second group ends at the next bar, so a text must not contain one. The match leaves the
    // line's end unread, as the next row needs it for its leading newline.
    std::regex row(R"(\n\| (9\d{3}) \| `QUORVIX_E_\w+` \| ([^|\n]*) \|)");
    for (std::sregex_iterator it(readme.begin(), readme.end(), row), end; it != end; ++it) {
        int32_t code = std::stoi((*it)[1]);
        SCOPED_TRACE(code);
        readmeCodes.push_back(code);
        EXPECT_EQ((*it)[2].str(), QuorvixResultText(code));
    }
    EXPECT_EQ(readmeCodes, codes);
}
#endif

TEST(CEntry, ResultTextTellsCodesFromResultValues) {
    struct TCase {
        int32_t Result;
        const char* Text;
    } cases[] = {
        {QUORVIX_E_NOT_FOUND, "no such file or directory"},
        {QUORVIX_ERROR_FIRST, "unknown error"},
        {9014, "unknown error"},
        {QUORVIX_ERROR_LAST - 1, "unknown error"},
        {QUORVIX_ERROR_FIRST - 1, "no error"},
        {QUORVIX_ERROR_LAST + 1, "no error"},
        {1, "no error"},
        {0, "no error"},
        {-1, "no error"},
        {INT32_MIN, "no error"},
        {INT32_MAX, "no error"},
    };
    // The rows go round both ends of the error range: FIRST and LAST - 1 lie inside it and have no
    // text, FIRST - 1 and LAST + 1 lie just outside and count as results.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Result);
        EXPECT_STREQ(QuorvixResultText(c.Result), c.Text);
    }
}

} // namespace
} // namespace quorvix::test
