// The repair of a damaged file reads it in passes that follow its size: what it hands qpdf's
// parser stays within a few times the file, however many would-be objects the file holds.
#include "tests/quorvix/test_support.h"
#include "tests/quorvix/trace_recorder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace quorvix::test {
namespace {

// A damaged file (no table, no trailer) whose catalog, page tree and page lie in an object
// stream, which qpdf's repair does not read: the library's rebuild finds them.
std::string PagesInAnObjectStream() {
    std::string head;
    std::string body;
    const char* objects[] = {"<< /Type /Catalog /Pages 3 0 R >>",
                             "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
                             "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 200 200 ] >>"};
    for (int i = 0; i < 3; ++i) {
        head += std::to_string(2 + i) + " " + std::to_string(body.size()) + " ";
        body += std::string(objects[i]) + "\n";
    }
    std::string packed = Compressed(head + body);
    return "%PDF-1.7\n1 0 obj\n<< /Type /ObjStm /N 3 /First " + std::to_string(head.size()) +
           " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
           packed + "\nendstream\nendobj\n";
}

// The object stream above, `start`, `count` copies of `text(i)`, then `end`.
std::string Repeated(size_t count, const std::function<std::string(size_t)>& text,
                     const std::string& end = "%%EOF\n", const std::string& start = "") {
    std::string pdf = PagesInAnObjectStream() + start;
    for (size_t i = 0; i < count; ++i) {
        pdf += text(i);
    }
    return pdf + end;
}

TEST(RepairPasses, WhatTheParserIsHandedFollowsTheFileSize) {
    struct TCase {
        const char* Name;
        std::function<std::string(size_t)> Make;
    } cases[] = {
        {"would-be catalogs whose strings do not end",
         [](size_t n) {
             return Repeated(n, [](size_t i) {
                 return std::to_string(5 + i) +
                        " 0 obj\n<< /Type /Catalog /Pages 3 0 R /Title (not ended\nendobj\n";
             });
         }},
        {"trailers that do not end",
         [](size_t n) {
             return Repeated(
                 n, [](size_t) { return std::string("trailer << "); }, "\n%%EOF\n");
         }},
        {"a trailer of many words",
         [](size_t n) {
             return Repeated(
                 n, [](size_t) { return std::string("word "); }, ">>\n%%EOF\n",
                 "trailer\n<< /Root 2 0 R ");
         }},
        {"objects that name each other's page trees",
         [](size_t n) {
             return Repeated(n, [](size_t i) {
                 return std::to_string(5 + i) + " 0 obj\n<< /Type /Catalog /Pages " +
                        std::to_string(5 + (i + 1) % 1000) + " 0 R >>\nendobj\n";
             });
         }},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // Ten times as many would-be objects must cost ten times as much, not a hundred.
        for (size_t count : {2000u, 20000u}) {
            SCOPED_TRACE(count);
            std::string bytes = row.Make(count);
            TTempDir dir;
            WriteFileBytes(dir / "big.pdf", bytes);
            TakeRepairParses();
            EXPECT_EQ(RunIndex(dir / "big.pdf", 1, 1), 1);
            TRepairParses parses = TakeRepairParses();
            EXPECT_GT(parses.Values, 0u);
            EXPECT_LE(parses.Bytes, 4 * bytes.size()) << parses.Values << " parses";
        }
    }
}

} // namespace
} // namespace quorvix::test
