#include "quorvix/index_name.h"

#include "tests/quorvix/test_support.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quorvix {
namespace {

using test::TTempDir;

// Only a dot in the file name itself starts an extension: "dir.v2/notes" keeps its directory
// whole. The new ending is lower case even for "Report.PDF".
TEST(IndexName, IsTheStemWithIdxBesideTheBigFile) {
    struct TCase {
        const char* BigFile;
        const char* Index;
    } cases[] = {
        {"report.pdf", "report-idx.pdf"},
        {"Report.PDF", "Report-idx.pdf"},
        {"a.b.pdf", "a.b-idx.pdf"},
        {"notes", "notes-idx.pdf"},
        {"/data/books/manual.pdf", "/data/books/manual-idx.pdf"},
        {"dir.v2/notes", "dir.v2/notes-idx.pdf"},
        {"x-idx.pdf", "x-idx-idx.pdf"},
        {"with space.pdf", "with space-idx.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BigFile);
        EXPECT_EQ(IndexPathFor(c.BigFile).generic_string(), c.Index);
    }
}

TEST(IndexName, DirectoryModeTakesPdfNamesInAnyCaseButNoIndexFiles) {
    struct TCase {
        const char* Name;
        bool Taken;
    } cases[] = {
        {"a.pdf", true},      {"B.PDF", true},     {"c.Pdf", true},      {"a-idx.pdf", false},
        {"A-IDX.PDF", false}, {"a.idx.pdf", true}, {"a.pdf.txt", false}, {"pdf", false},
        {"a_pdf", false},     {"idx.pdf", true},   {".pdf", true},       {"a.pd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(IsBigFileName(c.Name), c.Taken);
    }
}

#ifndef _WIN32
// A locale made from the system's locale sources (Debian's package "locales") with localedef into
// a folder of its own and set for the whole process while the object lives, so that the test
// needs no locale generated on the machine.
class TProcessLocale {
public:
    TProcessLocale(const TTempDir& dir, const std::string& language, const std::string& charset) {
        std::string name = language + "." + charset;
        std::string command = "localedef -i '" + language + "' -f '" + charset + "' '" +
                              (dir / name).string() + "' >/dev/null 2>&1";
        Made = std::system(command.c_str()) == 0;
        ::setenv("LOCPATH", dir.Path().c_str(), 1);
        Made = Made && std::setlocale(LC_ALL, name.c_str()) != nullptr;
    }
    ~TProcessLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    TProcessLocale(const TProcessLocale&) = delete;
    TProcessLocale& operator=(const TProcessLocale&) = delete;

    bool Made = false;
};

// Under a Turkish locale std::tolower does not take "I" to "i" (in UTF-8 it keeps it, in
// ISO-8859-9 it gives the dotless "ı"): the names are still told apart as in every other locale.
TEST(IndexName, DirectoryModeFoldsCaseAsAsciiUnderEveryLocale) {
    for (const char* charset : {"UTF-8", "ISO-8859-9"}) {
        SCOPED_TRACE(charset);
        TTempDir locales;
        TTempDir dir;
        test::PlainPdf(dir, "Y.PDF", 2);
        test::PlainPdf(dir, "Z-IDX.PDF", 2);
        test::PlainPdf(dir, "w-Idx.pdf", 2);
        TProcessLocale locale(locales, "tr_TR", charset);
        ASSERT_TRUE(locale.Made) << "cannot make tr_TR." << charset
                                 << " with localedef (Debian's package locales)";
        ASSERT_NE(std::tolower('I'), 'i') << "the locale folds I as ASCII does: it tests nothing";

        EXPECT_TRUE(IsBigFileName("Y.PDF"));
        EXPECT_FALSE(IsBigFileName("Z-IDX.PDF"));
        EXPECT_FALSE(IsBigFileName("w-Idx.pdf"));
        EXPECT_EQ(test::RunIndex(dir.Path(), 1, 1), 1);
        EXPECT_EQ(dir.Names(),
                  (std::vector<std::string>{"Y-idx.pdf", "Y.PDF", "Z-IDX.PDF", "w-Idx.pdf"}));
    }
}
#endif

} // namespace
} // namespace quorvix
