// The exported C function itself, as a program calls it.
#include "quorvix.h"
#include "tests/quorvix/test_support.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <set>

namespace quorvix::test {
namespace {

// The index file is named after the source with "-idx" added. Starting at page 2, three pages fit
// into the six; starting at page 6, only one is left, so the result is 1 although 3 were asked
// for. A null link text is accepted.
TEST(CEntry, WritesTheIndexFileAndReturnsItsPageCount) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 6);
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 2, 3, "Index", 3, 5), 3);
    EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 3u);
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 6, 3, nullptr, 1, 1), 1);
}

// The last call uses the good file again and must succeed, which shows that the failures before it
// left nothing behind in the library.
TEST(CEntry, ReturnsErrorCodesAndCanBeCalledAgainAfterThem) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 2);
    WriteFileBytes(dir / "bad.pdf", "%PDF-1.4 nothing else");
    EXPECT_EQ(Quorvix(nullptr, 1, 1, nullptr, 1, 1), QUORVIX_E_NO_FILE_NAME);
    EXPECT_EQ(Quorvix(CallerName(dir / "bad.pdf").c_str(), 1, 1, "x", 1, 1), QUORVIX_E_DAMAGED);
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 3, 1, "x", 1, 1), QUORVIX_E_SEPARATE_AT_PAGE);
    EXPECT_EQ(Quorvix(CallerName(big).c_str(), 1, 2, "x", 1, 1), 2);
}

// On Windows tests/windows reads Quorvix.dll's export table.
#ifndef _WIN32
TEST(CEntry, TheLibraryExportsQuorvixAndNothingElse) {
    std::string command = std::string("nm -D --defined-only --format=posix '") +
                          QUORVIX_LIBRARY_FILE + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> functions;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        char name[4096];
        char type = 0;
        // T marks a global function and W a weak one. Lines that do not have a name and a type are
        // passed over.
        if (std::sscanf(line, "%4095s %c", name, &type) == 2 && (type == 'T' || type == 'W')) {
            functions.insert(name);
        }
    }
    ::pclose(pipe);
    // The C runtime's start files may add these two to a shared library; erasing an absent name
    // does nothing.
    functions.erase("_init");
    functions.erase("_fini");
    EXPECT_EQ(functions, std::set<std::string>{"Quorvix"});
}
#endif

} // namespace
} // namespace quorvix::test
