/*
 * Drives TFileSource and qpdf's BufferInputSource over the same bytes with one shared sequence of
 * pseudo-random steps, comparing results and positions as it goes. Both keep their offset between
 * steps, so each call must be made on both. A second test covers the error code for a missing
 * path.
 */
#include "quorvix/qpdf/file_source.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "tests/quorvix/pdf_fixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <qpdf/BufferInputSource.hh>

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
        // The loop stops after i = 3000, so there are four such runs, and the data ends in one
        // with no line end after it.
        if (i % 1000 == 0) {
            bytes += std::string(70000, 'x'); // lines longer than the window
        }
    }
    WriteFileBytes(dir / "data", bytes);
    TFileSource file(dir / "data");
    BufferInputSource memory("data", bytes);

    uint32_t seed = 7;
    // The fixed seed makes a failing step repeatable. The shift drops the generator's low bits,
    // which repeat with short periods.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (next(5)) {
        case 0: {
            // Up to 9 past the size, so seeks beyond the end are compared too.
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
            // Zero lands exactly at the end.
            qpdf_offset_t back = next(50);
            file.seek(-back, SEEK_END);
            memory.seek(-back, SEEK_END);
            break;
        }
        }
        ASSERT_EQ(file.tell(), memory.tell());
    }
}

TEST(FileSource, AFileThatCannotBeOpenedIsUnreadable) {
    TTempDir dir;
    try {
        TFileSource file(dir / "missing");
        FAIL();
    } catch (const TQuorvixError& e) {
        EXPECT_EQ(e.GetCode(), QUORVIX_E_UNREADABLE);
    }
}

} // namespace
} // namespace quorvix::test
