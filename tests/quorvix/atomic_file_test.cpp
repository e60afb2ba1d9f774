#include "quorvix/atomic_file.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "tests/quorvix/pdf_fixture.h"

#include <gtest/gtest.h>

namespace quorvix::test {
namespace {

void Put(TAtomicFile& file, const std::string& text) {
    file.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

TEST(AtomicFile, ReplacesTheFinalFileOnlyOnCommit) {
    TTempDir dir;
    WriteFileBytes(dir / "out.pdf", "old");
    {
        TAtomicFile file(dir / "out.pdf", TFileAccess{});
        Put(file, "new");
        EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), "old");
#ifdef _WIN32
        EXPECT_EQ(dir.Names().size(), 2u); // the temporary file beside it
#else
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pdf"}); // the new one is unnamed
#endif
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pdf"});
}

TEST(AtomicFile, WithoutCommitNothingRemains) {
    TTempDir dir;
    WriteFileBytes(dir / "out.pdf", "old");
    {
        TAtomicFile file(dir / "out.pdf", TFileAccess{});
        Put(file, "half written");
    }
    EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pdf"});
}

TEST(AtomicFile, FailuresAreWriteErrors) {
    TTempDir dir;
    try {
        TAtomicFile file(dir / "missing-dir" / "out.pdf", TFileAccess{});
        FAIL() << "created a file in a missing directory";
    } catch (const TQuorvixError& e) {
        EXPECT_EQ(e.GetCode(), QUORVIX_E_WRITE);
    }
    fs::create_directories(dir / "out.pdf" / "inside");
    TAtomicFile file(dir / "out.pdf", TFileAccess{});
    Put(file, "data");
    try {
        file.Commit();
        FAIL() << "renamed over a directory";
    } catch (const TQuorvixError& e) {
        EXPECT_EQ(e.GetCode(), QUORVIX_E_WRITE);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pdf"});
}

} // namespace
} // namespace quorvix::test
