/*
 * Checks that a TAtomicFile leaves the old file readable until Commit puts the new bytes in its
 * place, and that without a successful Commit the directory ends up as it was. Failures surface as
 * TQuorvixError from the constructor, a write or Commit. The last two tests use the file as the
 * sink of a TPdfWriter, whose Finish writes the end of the document before Commit.
 */
#include "quorvix/atomic_file.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/pdf/writer.h"
#include "tests/quorvix/failing_file_calls.h"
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
        // The inner scope matters: the destructor has to discard the uncommitted bytes before the
        // checks below.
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
    // A directory now holds the final name. Its parent exists, so construction and writing succeed
    // and the error comes only from Commit.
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

// Writes objects of about 1 KiB to `writer` until `bytes` are written, then the end of the file.
void WriteObjects(TPdfWriter& writer, int64_t bytes) {
    TValue value = TValue::String(std::string(1000, 'x'));
    // The offset is tested before each object, so the last one may run past `bytes`.
    while (writer.Offset() < bytes) {
        writer.Write(writer.Reserve(), value);
    }
    writer.Finish(TDictionary());
}

TEST(AtomicFile, TakesTheBytesOfThePdfWriter) {
    TTempDir dir;
    TStringSink memory;
    TPdfWriter inMemory(memory, "1.7");
    // 300 KiB fills four blocks of 64 KiB and part of a fifth, so block borders and the remainder
    // are both compared.
    WriteObjects(inMemory, 300 * 1024);
    {
        TAtomicFile file(dir / "out.pdf", TFileAccess{});
        TPdfWriter writer(file, "1.7");
        WriteObjects(writer, 300 * 1024);
        file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), memory.Bytes);
}

TEST(AtomicFile, FailsThePdfWritersPutAtTheFirstWriteThatFails) {
    TTempDir dir;
    WriteFileBytes(dir / "out.pdf", "old");
    {
        TAtomicFile file(dir / "out.pdf", TFileAccess{});
        TPdfWriter writer(file, "1.7");
        InjectReplacementFault(TReplacementStep::Write, 2);
        try {
            WriteObjects(writer, 300 * 1024);
            // Unlike FAIL, this does not return from the test, so the injected fault is still
            // cleared below.
            ADD_FAILURE() << "wrote past a failed write";
        } catch (const TQuorvixError& e) {
            EXPECT_EQ(e.GetCode(), QUORVIX_E_WRITE);
            // The first block went, the second did not.
            EXPECT_GT(writer.Offset(), 64 * 1024);
            EXPECT_LT(writer.Offset(), 3 * 64 * 1024);
        }
        // Cleared before the next calls, so that their exceptions come from the failure the file
        // remembers and not from the injected one.
        InjectReplacementFault(TReplacementStep::Write, 0);
        EXPECT_TRUE(file.HasFailed());
        EXPECT_THROW(file.Put("x", 1), TQuorvixError);
        EXPECT_THROW(file.Commit(), TQuorvixError);
    }
    EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.pdf"});
}

} // namespace
} // namespace quorvix::test
