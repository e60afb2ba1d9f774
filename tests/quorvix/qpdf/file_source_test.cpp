/*
 * Tests an input source that reads a file for qpdf, first in step with BufferInputSource through
 * thousands of pseudo-random operations, then alone at its limits. Those are seeks whose target is
 * no valid offset, a budget on the bytes read that grows out of the file's size, and a file that
 * does not exist. The position carries over from one operation to the next, so a single wrong step
 * would upset the ones after it.
 */
#include "quorvix/qpdf/file_source.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "tests/quorvix/pdf_fixture.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <qpdf/BufferInputSource.hh>
#include <stdexcept>
#include <string>

namespace quorvix::test {
namespace {

// The file source must behave exactly as qpdf's own in-memory source on the same bytes.
TEST(FileSource, ReadsSeeksAndFindsLineEndsAsQpdfsOwnSourceDoes) {
    TTempDir dir;
    std::string bytes;
    for (int i = 0; bytes.size() < 300000; ++i) {
        bytes += "line " + std::to_string(i) +
                 (i % 3 == 0   ? "\r\n"
                  : i % 3 == 1 ? "\n"
                               : "\r\r\n\n");
        if (i % 1000 == 0) {
            bytes += std::string(70000, 'x'); // lines longer than the window
        }
    }
    WriteFileBytes(dir / "data", bytes);
    TFileSource file(dir / "data");
    BufferInputSource memory("data", bytes);

    // A fixed seed repeats the same steps on every run, so a failing step number can be
    // reproduced. The shift drops the low bits, which repeat after few steps in a generator modulo
    // 2^32.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (next(5)) {
        case 0: {
            // Reaches up to nine bytes past the end, so reads and searches from there are compared
            // too.
            qpdf_offset_t at = next(static_cast<uint32_t>(bytes.size() + 10));
            file.seek(at, SEEK_SET);
            memory.seek(at, SEEK_SET);
            break;
        }
        case 1: {
            size_t length = next(100000);
            std::string a(length, '\0');
            std::string b(length, '\0');
            size_t gotA = file.read(a.data(), length);
            size_t gotB = memory.read(b.data(), length);
            ASSERT_EQ(gotA, gotB);
            // A read near the end comes back short, so only the bytes both sources delivered are
            // compared.
            ASSERT_EQ(a.substr(0, gotA), b.substr(0, gotB));
            ASSERT_EQ(file.getLastOffset(), memory.getLastOffset());
            break;
        }
        case 2:
            ASSERT_EQ(file.findAndSkipNextEOL(), memory.findAndSkipNextEOL());
            break;
        case 3:
            file.unreadCh('x');
            memory.unreadCh('x');
            break;
        default: {
            // Lands within the last 49 bytes or exactly at the end, where the next read or search
            // is likely to run out of data.
            qpdf_offset_t back = next(50);
            file.seek(-back, SEEK_END);
            memory.seek(-back, SEEK_END);
            break;
        }
        }
        ASSERT_EQ(file.tell(), memory.tell());
    }
}

TEST(FileSource, ASeekPastAnyOffsetIsAnErrorThatMovesNothing) {
    // Offsets from the file added to the position: a sum past 2^63 - 1 is no offset (and was
    // signed overflow, which the sanitizers' build aborts on).
    TTempDir dir;
    WriteFileBytes(dir / "data", std::string(1000, 'x'));
    // With 1000 bytes and the position at 500, the first sum passes the largest offset by 500 and
    // the second by 990. The other three come out below zero.
    struct TCase {
        const char* Name;
        qpdf_offset_t Offset;
        int Whence;
    } cases[] = {
        {"past the end of offsets from the position", INT64_MAX, SEEK_CUR},
        {"past the end of offsets from the end", INT64_MAX - 10, SEEK_END},
        {"before the start from the position", INT64_MIN, SEEK_CUR},
        {"before the start from the end", INT64_MIN, SEEK_END},
        {"before the start", -1, SEEK_SET},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TFileSource file(dir / "data");
        // Starts away from zero, so that a failed seek which reset the position would show. The
        // read afterwards proves the source still works.
        file.seek(500, SEEK_SET);
        EXPECT_THROW(file.seek(row.Offset, row.Whence), std::runtime_error);
        EXPECT_EQ(file.tell(), 500);
        char byte = 0;
        EXPECT_EQ(file.read(&byte, 1), 1u);
    }
    // Far past the end, but an offset: reads nothing, as qpdf's own sources do.
    TFileSource file(dir / "data");
    // The sum is INT64_MAX - 1000, which still fits, so this seek succeeds.
    file.seek(INT64_MAX - 2000, SEEK_END);
    char byte = 0;
    EXPECT_EQ(file.read(&byte, 1), 0u);
}

TEST(FileSource, WhatQpdfReadsIsBoundedByTheFilesSize) {
    // A repair that reads the file again and again: past the budget every read and search is
    // damage, and stays so.
    TTempDir dir;
    std::string bytes;
    while (bytes.size() < (1u << 20)) {
        bytes += "a line of a file read again and again\n";
    }
    WriteFileBytes(dir / "data", bytes);
    TFileSource file(dir / "data");
    const auto size = static_cast<qpdf_offset_t>(bytes.size());
    const qpdf_offset_t budget = TFileSource::ReadBudget(size);
    EXPECT_GE(budget, 32 * size);
    std::string buffer(bytes.size(), '\0');
    qpdf_offset_t read = 0;
    try {
        for (;;) {
            file.seek(0, SEEK_SET);
            // Half of the reads through the search for line ends.
            if (read / size % 2 == 0) {
                ASSERT_EQ(file.read(buffer.data(), buffer.size()), bytes.size());
            } else {
                // The search returns an offset below the size for each line end found. The last
                // newline sits at size - 1, so one more call, finding nothing, ends the pass.
                while (file.findAndSkipNextEOL() < size) {
                }
            }
            // Counts completed passes only; a pass that throws midway is not added.
            read += size;
            ASSERT_FALSE(file.Exhausted());
            ASSERT_LE(read, budget);
        }
    } catch (const TQuorvixError& e) {
        EXPECT_EQ(e.GetCode(), QUORVIX_E_DAMAGED);
    }
    // One more whole pass would have exceeded the budget, so the error did not come too early. The
    // check inside the loop shows that it did not come too late.
    EXPECT_GT(read + size, budget);
    EXPECT_TRUE(file.Exhausted());
    // Seeking must still work once the budget is spent, since a throw here would fail the test.
    // Going back to the start does not renew the budget: even one byte is refused.
    file.seek(0, SEEK_SET);
    EXPECT_THROW(file.read(buffer.data(), 1), TQuorvixError);
    EXPECT_THROW(file.findAndSkipNextEOL(), TQuorvixError);
}

TEST(FileSource, AFileThatCannotBeOpenedIsUnreadable) {
    TTempDir dir;
    try {
        TFileSource file(dir / "missing");
        // Reached only if the constructor returned; a missing file must be reported there, not at
        // the first read.
        FAIL();
    } catch (const TQuorvixError& e) {
        EXPECT_EQ(e.GetCode(), QUORVIX_E_UNREADABLE);
    }
}

} // namespace
} // namespace quorvix::test
