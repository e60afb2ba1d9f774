// What a failing disk, a private big file and odd names do to the index file: nothing is lost,
// nothing opened wider, nothing reported that did not happen.
#include "quorvix.h"
#include "tests/quorvix/failing_file_calls.h"
#include "tests/quorvix/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#  include "tests/quorvix/child_process.h"

#  include <sys/mount.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace quorvix::test {
namespace {

// A big file of `pages` pages, each showing an image of about 300 KB of random (incompressible)
// samples.
std::string ImagePdf(int pages) {
    std::mt19937 random(11);
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        int page = 3 + 3 * i;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources << "
                          "/XObject << /Im0 " +
                          std::to_string(page + 2) + " 0 R >> >> /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        std::string content = "q 300 0 0 300 100 100 cm /Im0 Do Q";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
        std::string samples(316 * 316 * 3, '\0');
        for (char& c : samples) {
            c = static_cast<char>(random() & 0xff);
        }
        objects.push_back("<< /Type /XObject /Subtype /Image /Width 316 /Height 316 /ColorSpace "
                          "/DeviceRGB /BitsPerComponent 8 /Length " +
                          std::to_string(samples.size()) + " >>\nstream\n" + samples +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>";
    return RawPdf(objects);
}

TEST(WriteFailure, AnyFailingStepIsAWriteErrorAndKeepsTheOlderIndex) {
    struct TCase {
        const char* Name;
        TReplacementStep Step;
        int Nth;
        bool UnnamedOnly; // a step only a file named once complete (O_TMPFILE, a hard link) has
    } cases[] = {
        {"creating the temporary file", TReplacementStep::Create, 1, false},
        {"the first write", TReplacementStep::Write, 1, false},
        {"a later write", TReplacementStep::Write, 3, false},
        {"flushing to disk", TReplacementStep::Flush, 1, false},
        {"closing", TReplacementStep::Close, 1, false},
        {"the rename", TReplacementStep::Replace, 1, false},
#ifdef _WIN32
        {"the move after naming the complete file", TReplacementStep::Replace, 2, true},
#else
        {"naming the unnamed file beside the older index", TReplacementStep::Replace, 2, true},
        {"the rename after naming it", TReplacementStep::Replace, 3, true},
#endif
    };
    TRealFileCallsAfter realCalls;
    for (bool unnamed : {true, false}) {
        for (const TCase& c : cases) {
            if (c.UnnamedOnly && !unnamed) {
                continue;
            }
            for (bool directory : {false, true}) {
                SCOPED_TRACE(std::string(c.Name) + (directory ? ", directory mode" : ", one file") +
                             (unnamed ? "" : ", no unnamed files"));
                PretendNoUnnamedFiles(!unnamed);
                TTempDir dir;
                WriteFileBytes(dir / "big.pdf", ImagePdf(4));
                ASSERT_EQ(RunIndex(dir / "big.pdf", 1, 1), 1);
                const std::string older = ReadFileBytes(dir / "big-idx.pdf");

                InjectReplacementFault(c.Step, c.Nth);
                EXPECT_EQ(RunIndex(directory ? dir.Path() : dir / "big.pdf", 1, 4),
                          QUORVIX_E_WRITE);
                InjectReplacementFault(c.Step, 0);
                EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), older);
                EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
            }
        }
    }
}

// A small file system and POSIX permissions: Linux only.
#ifndef _WIN32
TEST(WriteFailure, AFullDiskIsAWriteErrorAndKeepsTheOlderIndex) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    TTempDir dir;
    fs::path disk = dir / "disk";
    fs::create_directory(disk);
    if (::mount("tarn-test", disk.c_str(), "tmpfs", 0, "size=1800k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct TUnmount {
        const fs::path& Disk;
        ~TUnmount() { (void)::umount(Disk.c_str()); }
    } unmount{disk};
    WriteFileBytes(disk / "big.pdf", ImagePdf(4)); // 1.2 MB
    ASSERT_EQ(RunIndex(disk / "big.pdf", 1, 1), 1);
    const std::string older = ReadFileBytes(disk / "big-idx.pdf");
    // Four pages do not fit beside it.
    EXPECT_EQ(RunIndex(disk / "big.pdf", 1, 4), QUORVIX_E_WRITE);
    EXPECT_EQ(ReadFileBytes(disk / "big-idx.pdf"), older);
    EXPECT_EQ(RunIndex(disk.c_str(), 1, 4), QUORVIX_E_WRITE);
    EXPECT_EQ(ReadFileBytes(disk / "big-idx.pdf"), older);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
}

TEST(WriteFailure, TheIndexIsNeverMoreOpenThanTheBigFile) {
    struct TCase {
        unsigned BigFile;
        unsigned Umask;
        unsigned Index;
    } cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644},
        {0666, 022, 0644}, {0666, 077, 0600}, {0400, 022, 0400},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.BigFile) + " with umask " + std::to_string(c.Umask));
        TTempDir dir;
        fs::path big = PlainPdf(dir, "big.pdf", 2);
        ASSERT_EQ(RunIndex(big, 1, 1), 1); // an older index, as open as the umask allows
        ASSERT_EQ(::chmod(big.c_str(), c.BigFile), 0);
        mode_t old = ::umask(c.Umask);
        int32_t result = RunIndex(big, 1, 2);
        ::umask(old);
        ASSERT_EQ(result, 2);
        struct stat info {};
        ASSERT_EQ(::stat((dir / "big-idx.pdf").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.Index);
    }
}
TEST(WriteFailure, AFailingFlushOfTheDirectoryAfterTheRenameIsAWriteError) {
    // The new index is in place then, but may not last: the caller hears of it.
    TRealFileCallsAfter realCalls;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "no unnamed files");
        PretendNoUnnamedFiles(!unnamed);
        TTempDir dir;
        fs::path big = PlainPdf(dir, "big.pdf", 3);
        ASSERT_EQ(RunIndex(big, 1, 1), 1);
        InjectReplacementFault(TReplacementStep::Flush, 2);
        EXPECT_EQ(RunIndex(big, 1, 3), QUORVIX_E_WRITE);
        InjectReplacementFault(TReplacementStep::Flush, 0);
        EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 3u);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
    }
}

// A signal that arrives while a call waits interrupts it (EINTR); the library makes it again
// instead of reporting a failure, with or without unnamed files and an older index.
TEST(WriteFailure, CallsInterruptedBySignalsAreMadeAgain) {
    TRealFileCallsAfter realCalls;
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "no unnamed files");
        PretendNoUnnamedFiles(!unnamed);
        TTempDir dir;
        fs::path big = PlainPdf(dir, "big.pdf", 3);
        InterruptEveryOtherCall(true);
        EXPECT_EQ(RunIndex(big, 1, 2), 2);
        EXPECT_EQ(RunIndex(big, 2, 2), 2); // over the older index
        InterruptEveryOtherCall(false);
        EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 2u);
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
    }
}

// A spare group that no user here belongs to, and a second one.
constexpr gid_t SpareGroup = 4242;
constexpr gid_t OtherSpareGroup = 4343;

TEST(WriteFailure, TheIndexIsInTheBigFilesGroupOrHasNoGroupRights) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving files other groups and running as other users needs root";
    }
    struct TCase {
        const char* Name;
        unsigned BigFile;
        bool AsNobody;           // else root
        bool NobodyInSpareGroup; // the caller may give files the big file's group
        bool SetgidDirectory;    // new files get the directory's group
        bool InSpareGroup;       // the index's group: the big file's, or else the caller's own
        unsigned Index;
    } cases[] = {
        {"root", 0640, false, false, false, true, 0640},
        {"root, a setgid directory of another group", 0640, false, false, true, true, 0640},
        {"a member of the big file's group", 0640, true, true, false, true, 0640},
        {"an ordinary user outside the big file's group", 0644, true, false, false, false, 0604},
        {"the same in a setgid directory", 0664, true, false, true, false, 0604},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        fs::path big = PlainPdf(dir, "big.pdf", 2);
        ASSERT_EQ(::chown(big.c_str(), 0, SpareGroup), 0);
        ASSERT_EQ(::chmod(big.c_str(), c.BigFile), 0);
        // Anyone may write the directory; a setgid one gives new files its own group.
        ASSERT_EQ(::chown(dir.Path().c_str(), 0, OtherSpareGroup), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), c.SetgidDirectory ? 02777 : 0777), 0);
        TIdentity nobody = Nobody();
        if (c.NobodyInSpareGroup) {
            nobody.Groups = {SpareGroup};
        }
        TChildEnd end =
            RunInChild([&] { return RunIndex(big, 1, 2); }, c.AsNobody ? &nobody : nullptr, 022);
        ASSERT_TRUE(end.Returned);
        ASSERT_EQ(end.Result, 2);
        struct stat info {};
        ASSERT_EQ(::stat((dir / "big-idx.pdf").c_str(), &info), 0);
        EXPECT_EQ(info.st_gid == SpareGroup, c.InSpareGroup) << "group " << info.st_gid;
        EXPECT_EQ(info.st_mode & 07777, c.Index);
    }
}

TEST(WriteFailure, AnIndexTheCallerCannotReadBackIsAWriteError) {
    // With the umask 0777 the index would have no permissions: not even its writer could read it.
    TIdentity nobody = Nobody();
    const TIdentity* caller = ::geteuid() == 0 ? &nobody : nullptr; // root reads anything
    for (bool directory : {false, true}) {
        SCOPED_TRACE(directory ? "directory mode" : "one file");
        TTempDir dir;
        fs::path big = PlainPdf(dir, "big.pdf", 2);
        ASSERT_EQ(::chmod(big.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        TChildEnd end =
            RunInChild([&] { return RunIndex(directory ? dir.Path() : big, 1, 2); }, caller, 0777);
        ASSERT_TRUE(end.Returned);
        EXPECT_EQ(end.Result, QUORVIX_E_WRITE);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.pdf"});
    }
}
#endif

TEST(WriteFailure, AnyNameWhoseIndexNameFitsGetsItsIndex) {
    // NAME_MAX is 255 here: the index name of a 247-byte stem is 255 bytes long.
    for (size_t stem : {size_t{200}, size_t{236}, size_t{247}}) {
        SCOPED_TRACE(stem);
        TTempDir dir;
        std::string name(stem, 'n');
        fs::path big = PlainPdf(dir, name + ".pdf", 3);
        EXPECT_EQ(RunIndex(big, 2, 2), 2);
        EXPECT_TRUE(fs::exists(dir / (name + "-idx.pdf")));
        EXPECT_EQ(dir.Names().size(), 2u);
    }
}

// On Windows x.pdf and x.PDF are one file.
#ifndef _WIN32
TEST(WriteFailure, TwoBigFilesOfOneIndexNameNeverOverwriteEachOther) {
    // x.pdf and x.PDF both have the index x-idx.pdf: the first gets it, the second is a write
    // error that ends the run.
    TTempDir dir;
    PlainPdf(dir, "x.PDF", 2);
    PlainPdf(dir, "x.pdf", 3);
    PlainPdf(dir, "y.pdf", 3);
    EXPECT_EQ(RunIndex(dir.Path(), 1, 3), QUORVIX_E_WRITE);
    EXPECT_EQ(ReadPdf(dir / "x-idx.pdf").Pages.size(), 2u); // from x.PDF, first in name order
    EXPECT_FALSE(fs::exists(dir / "y-idx.pdf"));
}
#endif

} // namespace
} // namespace quorvix::test
