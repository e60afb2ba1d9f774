// The index file's pages, the result codes and how the index file is written.
#include "tests/quorvix/test_support.h"
#include "tests/quorvix/trace_recorder.h"

#include <gtest/gtest.h>
#include <qpdf/QPDFWriter.hh>
#include <thread>
#ifndef _WIN32
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace quorvix::test {
namespace {

// The test page number found on each page, in the index's order, so that a test sees which pages
// were copied and not only how many.
std::vector<int> TestPages(const fs::path& index) {
    std::vector<int> numbers;
    // `Pages` is a member of the temporary, so the loop's reference keeps the whole TReadPdf alive
    // until the loop ends. Pages handed out by a function call on the temporary would not do that.
    for (auto& page : ReadPdf(index).Pages) {
        numbers.push_back(TestPageOf(page));
    }
    return numbers;
}

TEST(Extract, CopiesTheRunOfPagesAndStopsAtTheLastPage) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 10);
    // `Pages` gives both the expected numbers and, by its size, the expected result. From page 8 a
    // count of 5 would reach page 12, but page 10 is the last, so three are copied. With 1 and
    // 2147483647 the sum of first and count no longer fits in 32 bits.
    struct TCase {
        int32_t First;
        int32_t Count;
        std::vector<int> Pages;
    } cases[] = {
        {1, 4, {1, 2, 3, 4}},
        {3, 1, {3}},
        {10, 1, {10}},
        {8, 5, {8, 9, 10}},
        {10, 100, {10}},
        {1, 2147483647, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {5, 6, {5, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.First << " + " << c.Count);
        EXPECT_EQ(RunIndex(big, c.First, c.Count), static_cast<int32_t>(c.Pages.size()));
        // Each case finds the index of the case before it at the same name and must replace it
        // whole: after the four pages of the first case, the second leaves page 3 alone.
        EXPECT_EQ(TestPages(dir / "big-idx.pdf"), c.Pages);
    }
}

TEST(Extract, FindsPagesInADeepAndUnevenPageTree) {
    // The page tree is read through the object reader when it lies in object streams.
    for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(objectStreams ? "object streams" : "plain objects");
        TTempDir dir;
        TPdfBuilder builder;
        builder.UseObjectStreams(objectStreams);
        // The tree, with pages by number: the root holds a, page 4 and c; a holds page 1 and b,
        // which holds pages 2 and 3; c holds d, the empty node and page 6; page 5 lies in e, below
        // d.
        QPDFObjectHandle a = builder.AddNode();
        builder.AddPage("", "", a);
        QPDFObjectHandle b = builder.AddNode("", a);
        builder.AddPage("", "", b);
        builder.AddPage("", "", b);
        builder.AddPage();
        QPDFObjectHandle c = builder.AddNode();
        QPDFObjectHandle d = builder.AddNode("", c);
        QPDFObjectHandle e = builder.AddNode("", d);
        builder.AddPage("", "", e);
        builder.AddNode("", c); // empty node
        builder.AddPage("", "", c);
        builder.Save(dir / "tree.pdf");
        for (int32_t first = 1; first <= 6; ++first) {
            SCOPED_TRACE(first);
            // Two pages from each start make the run cross the nodes' borders: 1 to 2 goes down
            // from a into b, 3 to 4 climbs back to the root, 5 to 6 leaves e and passes the empty
            // node. From page 6 only one page is left.
            ASSERT_EQ(RunIndex(dir / "tree.pdf", first, 2), first == 6 ? 1 : 2);
            std::vector<int> expected{first};
            if (first < 6) {
                expected.push_back(first + 1);
            }
            EXPECT_EQ(TestPages(dir / "tree-idx.pdf"), expected);
        }
    }
}

TEST(Extract, TheIndexDeclaresTheBigFilesVersionAndExtensionLevel) {
    for (bool objectStreams : {false, true}) {
        SCOPED_TRACE(objectStreams ? "object streams" : "plain objects");
        TTempDir dir;
        TPdfBuilder builder;
        builder.UseObjectStreams(objectStreams);
        builder.AddPages(3);
        builder.DeclareVersion("1.7", 3);
        builder.Save(dir / "big.pdf");
        ASSERT_EQ(RunIndex(dir / "big.pdf", 2, 1), 1);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        EXPECT_EQ(index.Pdf->getPDFVersion(), "1.7");
        // The extension level is kept in the document's catalog, apart from the version, so
        // copying pages alone would lose it.
        EXPECT_EQ(index.Pdf->getExtensionLevel(), 3);
    }
}

TEST(Extract, WritesTheSameBytesTwiceWithAStaticId) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 5);
    ASSERT_EQ(RunIndex(big, 2, 3), 3);
    std::string first = ReadFileBytes(dir / "big-idx.pdf");
    // This run finds the first index already at the name. Neither that file nor anything taken
    // from the clock may show in the bytes.
    ASSERT_EQ(RunIndex(big, 2, 3), 3);
    EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), first);
}

TEST(Extract, RejectsBadArgumentsBeforeTouchingAnyFile) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    std::string path = CallerName(big);
    // Each row has one bad argument among good ones, so the code shows which check answered.
    struct TCase {
        const char* File;
        int32_t First, Count, Position, Colour;
        int32_t Code;
    } cases[] = {
        {nullptr, 1, 1, 1, 1, QUORVIX_E_NO_FILE_NAME},
        {"", 1, 1, 1, 1, QUORVIX_E_NO_FILE_NAME},
        {path.c_str(), 0, 1, 1, 1, QUORVIX_E_SEPARATE_AT_PAGE},
        {path.c_str(), -5, 1, 1, 1, QUORVIX_E_SEPARATE_AT_PAGE},
        {path.c_str(), 4, 1, 1, 1, QUORVIX_E_SEPARATE_AT_PAGE}, // past the last page
        {path.c_str(), 1, 0, 1, 1, QUORVIX_E_PAGE_COUNT},
        {path.c_str(), 1, -1, 1, 1, QUORVIX_E_PAGE_COUNT},
        {path.c_str(), 1, 1, 0, 1, QUORVIX_E_POSITION},
        {path.c_str(), 1, 1, 7, 1, QUORVIX_E_POSITION},
        {path.c_str(), 1, 1, 1, 0, QUORVIX_E_TEXT_COLOUR},
        {path.c_str(), 1, 1, 1, 8, QUORVIX_E_TEXT_COLOUR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.File ? c.File : "null") << " " << c.First << " "
                                        << c.Count << " " << c.Position << " " << c.Colour);
        EXPECT_EQ(Quorvix(c.File, c.First, c.Count, "Index", c.Position, c.Colour), c.Code);
        // No index and no temporary file may appear. That holds too for page 4 of three, which can
        // only be refused once the page count is known.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.pdf"});
    }
}

TEST(Extract, TellsWhatIsWrongWithTheFile) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    std::string good = ReadFileBytes(big);
    // The end marker is there, but no object comes before it that a repair could start from.
    WriteFileBytes(dir / "garbage.pdf", std::string(5000, 'x') + "\n%%EOF\n");
    WriteFileBytes(dir / "empty.pdf", "");
    WriteFileBytes(dir / "header-only.pdf", "%PDF-1.7\n");
    TPdfBuilder secret;
    secret.AddPages(2);
    // Here the user password is needed to open the file. The owner-only file below has an empty
    // user password, so it opens without one.
    secret.Save(dir / "secret.pdf", "user", "owner");
    TPdfBuilder ownerOnly;
    ownerOnly.AddPages(2);
    ownerOnly.Save(dir / "owner-only.pdf", "", "owner");
    fs::create_directory(dir / "empty-dir");
#ifndef _WIN32
    ::mkfifo((dir / "fifo.pdf").c_str(), 0644);
#endif

    // `Code` may also be a page count: the owner-only file gives its 2 pages. On POSIX a path that
    // goes through a file fails with ENOTDIR and not ENOENT, yet must give the same code. The FIFO
    // has no writer, so a plain blocking open of it would wait forever and hang the test.
    struct TCase {
        std::string File;
        int32_t Code;
    } cases[] = {
        {(dir / "missing.pdf").string(), QUORVIX_E_NOT_FOUND},
        {(dir / "missing" / "big.pdf").string(), QUORVIX_E_NOT_FOUND},
        {(dir / "big.pdf" / "x.pdf").string(), QUORVIX_E_NOT_FOUND},
        {(dir / "garbage.pdf").string(), QUORVIX_E_DAMAGED},
        {(dir / "empty.pdf").string(), QUORVIX_E_DAMAGED},
        {(dir / "header-only.pdf").string(), QUORVIX_E_DAMAGED},
        {(dir / "secret.pdf").string(), QUORVIX_E_PASSWORD},
        {(dir / "owner-only.pdf").string(), 2},
        {(dir / "empty-dir").string(), QUORVIX_E_NO_PDF},
#ifndef _WIN32
        {(dir / "fifo.pdf").string(), QUORVIX_E_UNREADABLE},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(RunIndex(c.File, 1, 4), c.Code);
    }
    EXPECT_EQ(ReadFileBytes(big), good); // the big file is only read
}

TEST(Extract, TheIndexKeepsTheOwnersRestrictions) {
    TTempDir dir;
    TPdfBuilder builder;
    builder.AddPages(3);
    fs::path big = dir / "restricted.pdf";
    {
        std::string name = big.string(); // the writer keeps the pointer
        // `name` is declared before the writer and so outlives it, which the kept pointer needs.
        // The block ends the writer before the file is read.
        QPDFWriter writer(builder.Pdf(), name.c_str());
        writer.setStaticID(true);
        // Opens without a password; no extracting, no modifying, low-resolution printing.
        writer.setR6EncryptionParameters("", "owner", false, false, false, false, false, false,
                                         qpdf_r3p_low, true);
        writer.write();
    }
    ASSERT_EQ(RunIndex(big, 2, 2), 2);

    QPDF index;
    // No password is given here: the index must open as freely as the big file does.
    index.processFile((dir / "restricted-idx.pdf").string().c_str());
    EXPECT_TRUE(index.isEncrypted());
    EXPECT_FALSE(index.allowExtractAll());
    EXPECT_FALSE(index.allowModifyAll());
    // Low-resolution printing is a right of its own, so the two checks together show that the
    // exact level was carried over, not just a yes or no.
    EXPECT_FALSE(index.allowPrintHighRes());
    EXPECT_TRUE(index.allowPrintLowRes());
    EXPECT_EQ(index.getAllPages().size(), 2u);

    QPDF asOwner;
    // The call that made the index was given no password, so the owner's can only match if the big
    // file's own encryption data was taken over.
    asOwner.processFile((dir / "restricted-idx.pdf").string().c_str(), "owner");
    EXPECT_TRUE(asOwner.ownerPasswordMatched());
}

TEST(Extract, DamagedBytesAreRepairedOrReported) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 6);
    std::string good = ReadFileBytes(big);
    // The first three cases cut off the end and what lies there. The last swaps 200 bytes for 200
    // zeros, so the offsets of everything after them still hold.
    struct TCase {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"truncated-half", good.substr(0, good.size() / 2)},
        {"truncated-tail", good.substr(0, good.size() - 30)},
        {"no-xref", good.substr(0, good.find("xref"))},
        {"zeroed-middle", good.substr(0, good.size() / 3) + std::string(200, '\0') +
                              good.substr(good.size() / 3 + 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::path path = dir / (std::string(c.Name) + ".pdf");
        WriteFileBytes(path, c.Bytes);
        int32_t result = RunIndex(path, 1, 4);
        // How much can be saved is left open; the test fixes only that the outcome is consistent.
        // An error is one of two codes and leaves no index, and a count is that of the index's
        // pages.
        if (result >= QUORVIX_ERROR_FIRST) {
            // The second code is for a file that could be repaired but has no page 1 left.
            EXPECT_TRUE(result == QUORVIX_E_DAMAGED || result == QUORVIX_E_SEPARATE_AT_PAGE)
                << result;
            EXPECT_FALSE(fs::exists(dir / (std::string(c.Name) + "-idx.pdf")));
        } else {
            EXPECT_GE(result, 1);
            EXPECT_EQ(static_cast<int32_t>(
                          ReadPdf(dir / (std::string(c.Name) + "-idx.pdf")).Pages.size()),
                      result);
        }
    }
}

// POSIX permissions; on Windows the tests of tests/windows hold the index file open instead.
// The reader's reason, with where it stopped, is kept for whoever looks (trace.h); a file the
// reader reads itself gives none.
TEST(Extract, TheReaderSaysWhyAFileGoesToQpdf) {
    TTempDir dir;
    fs::path plain = PlainPdf(dir, "plain.pdf", 3);
    std::string bytes = ReadFileBytes(plain);
    // The last startxref is the one a reader follows. Its offset is replaced by 17, which lies
    // inside the file but where no cross-reference table starts.
    size_t at = bytes.rfind("startxref\n");
    WriteFileBytes(dir / "damaged.pdf", bytes.substr(0, at) + "startxref\n17\n%%EOF\n");
    (void)TakeQpdfReasons();

    EXPECT_EQ(RunIndex(plain, 1, 2), 2);
    EXPECT_EQ(TakeQpdfReasons(), std::vector<std::string>{});
    // The objects themselves are untouched, so both pages are still found; only the way to them is
    // broken.
    EXPECT_EQ(RunIndex(dir / "damaged.pdf", 1, 2), 2);
    std::vector<std::string> reasons = TakeQpdfReasons();
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("damaged.pdf: "), std::string::npos) << reasons[0];
    EXPECT_NE(reasons[0].find(" at offset 17"), std::string::npos) << reasons[0];
}

#ifndef _WIN32
TEST(Extract, UnreadableFileIsReported) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    // Deleting the file later takes rights on its directory and not on the file, so the
    // permissions need not be put back.
    fs::permissions(big, fs::perms::none);
    EXPECT_EQ(RunIndex(big, 1, 1), QUORVIX_E_UNREADABLE);
}
#endif

TEST(Extract, TooManyPagesForAResultAreAnError) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 9000);
    // Counts and error codes share one return value, so a count that reaches the codes' range
    // could not be told from an error.
    EXPECT_EQ(RunIndex(big, 1, 9000), QUORVIX_E_TOO_MANY);
    EXPECT_EQ(RunIndex(big, 1, 2147483647), QUORVIX_E_TOO_MANY);
    // The limit is on the pages there are to copy, not on the count asked for: from 8999 only
    // pages 8999 and 9000 remain, while the same count from page 1 comes to 9000 and is refused.
    EXPECT_EQ(RunIndex(big, 8999, 2147483647), 2);
    // The one index is from the last call; the two refused ones left nothing.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
}

// Writing.

std::vector<std::string> NonPdfNames(const TTempDir& dir) {
    std::vector<std::string> names;
    for (auto& name : dir.Names()) {
        // The length is checked first: for a shorter name size() - 4 would wrap round to a huge
        // number and substr would throw.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") {
            names.push_back(name);
        }
    }
    return names;
}

TEST(Extract, AFailureLeavesTheOlderIndexFileAndNoTemporaryFile) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    WriteFileBytes(dir / "big-idx.pdf", "older index");
    EXPECT_EQ(RunIndex(big, 4, 1), QUORVIX_E_SEPARATE_AT_PAGE);
    EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), "older index");

    // A leftover shows here if its name does not end in .pdf.
    EXPECT_EQ(NonPdfNames(dir), std::vector<std::string>{});
}

TEST(Extract, AnIndexFileThatCannotBeReplacedIsAWriteError) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    // A directory cannot be replaced by a file. The file inside it shows that the directory was
    // not emptied to make room.
    fs::create_directory(dir / "big-idx.pdf");
    WriteFileBytes(dir / "big-idx.pdf" / "keep", "kept");
    EXPECT_EQ(RunIndex(big, 1, 1), QUORVIX_E_WRITE);
    EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf" / "keep"), "kept");
    // What was written before the naming failed must be gone again.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
}

// Each call writes a file of its own and names it only when it is whole: both succeed (on Windows
// one may give 9010), and what lies at the name is the index of one of them, never a mixture.
TEST(Extract, TwoCallsAtOnceOnOneIndexBothSucceedWithAWholeIndex) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 40);
    // In the first round the name is still free; in the later ones both calls also replace an
    // existing index.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        int32_t first = 0;
        int32_t second = 0;
        std::thread a([&] { first = RunIndex(big, 1, 30, "first", 1, 1); });
        std::thread b([&] { second = RunIndex(big, 11, 30, "second", 1, 1); });
        a.join();
        // The results are plain ints written by the threads, so they may be read only after both
        // joins.
        b.join();
#ifdef _WIN32
        // There one of them may find the name being replaced by the other.
        EXPECT_TRUE((first == 30 || first == QUORVIX_E_WRITE) &&
                    (second == 30 || second == QUORVIX_E_WRITE) && (first == 30 || second == 30))
            << first << " " << second;
#else
        EXPECT_EQ(first, 30);
        EXPECT_EQ(second, 30);
#endif
        std::vector<int> pages = TestPages(dir / "big-idx.pdf");
        ASSERT_EQ(pages.size(), 30u);
        EXPECT_TRUE(pages.front() == 1 || pages.front() == 11) << pages.front();
        // The pages are 1 to 30 or 11 to 40, so the first tells whose index it is and the last
        // must be 30 or 40 to match.
        EXPECT_EQ(pages.back(), pages.front() + 29);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
    }
}

#ifndef _WIN32
TEST(Extract, AnUnwritableDirectoryIsAWriteError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes everywhere";
    }
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    // Without the write right the directory can still be searched and the big file read, but no
    // file can be created in it.
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(RunIndex(big, 1, 1), QUORVIX_E_WRITE);
    // The right must come back before `dir` goes, as deleting its files needs it. The check above
    // is an EXPECT so that this line is reached even if it fails.
    fs::permissions(dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.pdf"});
}

// The name is replaced, not what it leads to: an index never writes through a link into a file
// elsewhere.
TEST(Extract, ASymbolicLinkAtTheIndexNameIsReplacedAndItsTargetKept) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    WriteFileBytes(dir / "elsewhere.txt", "kept");
    // The relative target counts from the link's own directory, so it leads to the file just
    // written.
    fs::create_symlink("elsewhere.txt", dir / "big-idx.pdf");
    EXPECT_EQ(RunIndex(big, 1, 2), 2);
    EXPECT_FALSE(fs::is_symlink(dir / "big-idx.pdf"));
    EXPECT_EQ(TestPages(dir / "big-idx.pdf"), (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere.txt"), "kept");

    // A link that leads nowhere the same.
    fs::remove(dir / "big-idx.pdf");
    fs::create_symlink("missing/nowhere.pdf", dir / "big-idx.pdf");
    // Creating the file through this link would fail, since the directory it points into does not
    // exist. Success shows that the link itself was replaced.
    EXPECT_EQ(RunIndex(big, 3, 1), 1);
    EXPECT_EQ(TestPages(dir / "big-idx.pdf"), std::vector<int>{3});
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(Extract, TheIndexFileGetsThePermissionsTheUmaskLeaves) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 3);
    // The umask belongs to the whole process, so it is set for this one call and restored before a
    // failing ASSERT could leave the test.
    mode_t old = ::umask(022);
    int32_t result = RunIndex(big, 1, 1);
    ::umask(old);
    ASSERT_EQ(result, 1);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "big-idx.pdf").c_str(), &info), 0);
    // The mask drops the file type bits. 0666 without 022 is 0644; a temporary file made for its
    // owner alone and then renamed would show 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}
#endif

// Directory mode.

TEST(Extract, DirectoryModeIndexesEveryPdfInNameOrder) {
    TTempDir dir;
    PlainPdf(dir, "b.pdf", 3);
    // This name and c.Pdf show that the extension is matched without regard to case. Their indexes
    // still end in a lower-case .pdf.
    PlainPdf(dir, "A.PDF", 2);
    PlainPdf(dir, "c.Pdf", 4);
    PlainPdf(dir, "old-idx.pdf", 5);
    WriteFileBytes(dir / "notes.txt", "not a pdf");
    fs::create_directory(dir / "sub.pdf");
    PlainPdf(dir, "sub.pdf/inner.pdf", 2);

    // One page from each of three files. The older index, the text file and the directory with a
    // PDF's name are left out, and the directory is not entered.
    EXPECT_EQ(RunIndex(dir.Path(), 2, 1), 3);
    EXPECT_EQ(TestPages(dir / "A-idx.pdf"), std::vector<int>{2});
    EXPECT_EQ(TestPages(dir / "b-idx.pdf"), std::vector<int>{2});
    EXPECT_EQ(TestPages(dir / "c-idx.pdf"), std::vector<int>{2});
    EXPECT_FALSE(fs::exists(dir / "old-idx-idx.pdf"));
    EXPECT_FALSE(fs::exists(dir / "sub.pdf" / "inner-idx.pdf"));
}

TEST(Extract, DirectoryModeStopsAtTheFirstFailure) {
    TTempDir dir;
    PlainPdf(dir, "a.pdf", 5);
    PlainPdf(dir, "b.pdf", 2); // has no page 3
    PlainPdf(dir, "c.pdf", 5);
    EXPECT_EQ(RunIndex(dir.Path(), 3, 1), QUORVIX_E_SEPARATE_AT_PAGE);
    // The files are taken in name order: the index made before the failure stays, and c.pdf after
    // it is never reached.
    EXPECT_TRUE(fs::exists(dir / "a-idx.pdf"));
    EXPECT_FALSE(fs::exists(dir / "b-idx.pdf"));
    EXPECT_FALSE(fs::exists(dir / "c-idx.pdf"));

    WriteFileBytes(dir / "b.pdf", "garbage");
    // The a-idx.pdf of the first run is not taken as a source. a.pdf succeeds again, and the code
    // is that of b.pdf, the file that failed.
    EXPECT_EQ(RunIndex(dir.Path(), 1, 1), QUORVIX_E_DAMAGED);
}

TEST(Extract, DirectoryWithOnlyIndexFilesHoldsNoPdf) {
    TTempDir dir;
    PlainPdf(dir, "a-idx.pdf", 1);
    WriteFileBytes(dir / "readme", "");
    // Files that are passed over do not count, so the answer is the same as for an empty
    // directory.
    EXPECT_EQ(RunIndex(dir.Path(), 1, 1), QUORVIX_E_NO_PDF);
}

} // namespace
} // namespace quorvix::test
