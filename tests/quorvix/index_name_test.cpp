/*
 * Checks with tables of cases how the path of a big file becomes the path of its index, and which
 * names count as big files.
 */
#include "quorvix/index_name.h"

#include <gtest/gtest.h>

namespace quorvix {
namespace {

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

// The "-idx" ending is refused in any case too, so an index is not indexed in turn.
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

} // namespace
} // namespace quorvix
