// What the library spends on files made to cost: it follows what the file holds, not what it
// claims, within a bound on the address space (memory taken past it fails). POSIX only.
#include "quorvix/read/file_document.h"

#include "tests/quorvix/child_process.h"
#include "tests/quorvix/test_support.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace quorvix::test {
namespace {

// The sanitizers reserve address space past any bound a test could set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Runs `work` in a child process whose address space may grow by `bytes` at most.
TChildEnd RunWithin(size_t bytes, const std::function<int32_t()>& work) {
    return RunInChild([&]() -> int32_t {
        std::ifstream status("/proc/self/status");
        std::string word;
        long long used = -1;
        while (status >> word) {
            if (word == "VmSize:") {
                status >> used;
                break;
            }
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(used) * 1024 + bytes;
        if (used < 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
            return -4;
        }
        return work();
    });
}

// A classic table entry.
std::string Line(size_t offset, int generation, char type) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, type);
    return line;
}

// A catalog (1) and a page tree without pages (2), then `sections` cross-reference sections, each
// listing 1 and 2 in use and `freeEntries` free numbers from 10 on. With `shared`, every section
// is a classic table whose /XRefStm names the one stream that lists the free numbers; else each
// is a cross-reference stream of its own listing all of them. Zeros compress to nothing: the
// file is a few KB a section at most.
std::string ManySections(int sections, size_t freeEntries, bool shared) {
    std::string pdf = "%PDF-1.7\n";
    size_t catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    size_t pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [ ] /Count 0 >>\nendobj\n";
    auto stream = [&](int number, const std::string& entries, const std::string& index,
                      const std::string& prev) {
        std::string packed = Compressed(entries);
        size_t at = pdf.size();
        pdf += std::to_string(number) + " 0 obj\n<< /Type /XRef /W [ 1 4 1 ] /Size " +
               std::to_string(10 + freeEntries) + " /Index [ " + index + " ] /Root 1 0 R" + prev +
               " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
               packed + "\nendstream\nendobj\n";
        return at;
    };
    std::string freeRun(freeEntries * 6, '\0');
    std::string index = "10 " + std::to_string(freeEntries);
    size_t sharedStream = shared ? stream(3, freeRun, index, "") : 0;
    size_t last = 0;
    for (int i = 0; i < sections; ++i) {
        std::string prev = i == 0 ? "" : " /Prev " + std::to_string(last);
        if (shared) {
            last = pdf.size();
            pdf += "xref\n0 3\n" + Line(0, 65535, 'f') + Line(catalog, 0, 'n') +
                   Line(pages, 0, 'n') + "trailer\n<< /Size " + std::to_string(10 + freeEntries) +
                   " /Root 1 0 R /XRefStm " + std::to_string(sharedStream) + prev + " >>\n";
        } else {
            std::string entries;
            AppendXRefEntry(entries, 0, 0, 255);
            AppendXRefEntry(entries, 1, catalog, 0);
            AppendXRefEntry(entries, 1, pages, 0);
            last = stream(4 + i, entries + freeRun, "0 3 " + index, prev);
        }
    }
    pdf += "startxref\n" + std::to_string(last) + "\n%%EOF\n";
    return pdf;
}

TEST(CostTest, SectionsOfFreeEntriesCostWhatTheFileHolds) {
    if (Sanitized) {
        GTEST_SKIP() << "needs a bound on the address space, which the sanitizers reserve past";
    }
    struct TCase {
        const char* Name;
        int Sections;
        size_t FreeEntries;
        bool Shared;
    } cases[] = {
        {"100 classic sections whose /XRefStm names one stream", 100, 1000000, true},
        {"4000 classic sections whose /XRefStm names one stream", 4000, 1000000, true},
        {"20 cross-reference streams of free entries", 20, 1000000, false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TTempDir dir;
        fs::path path = dir / "input.pdf";
        std::string bytes = ManySections(row.Sections, row.FreeEntries, row.Shared);
        ASSERT_LT(bytes.size(), size_t{1} << 20);
        WriteFileBytes(path, bytes);
        // Kept as each section listed them, the entries took 24 bytes each: gigabytes.
        TChildEnd end = RunWithin(size_t{384} << 20, [&]() -> int32_t {
            try {
                TReadOnlyFile file(path);
                TFileDocument document(file, "input.pdf");
                bool right = document.Read(TRef{1, 0}).Value.Get("Type").IsName("Catalog") &&
                             document.Read(TRef{2, 0}).Value.Get("Count") == TValue::Integer(0) &&
                             document.Read(TRef{500000, 0}).Value.IsNull();
                return right ? 1 : 0;
            } catch (const std::bad_alloc&) {
                return -2;
            } catch (const TDamagedFile&) {
                return -3;
            }
        });
        EXPECT_TRUE(end.Returned);
        EXPECT_EQ(end.Result, 1) << "-2: out of memory, -3: taken for damaged";
    }
}

// Two pages and an outline of `items` items in one chain, all leading to the first page.
std::string OutlineChain(int items) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>",
                                     "<< /Type /Pages /Kids [ 4 0 R 5 0 R ] /Count 2 >>",
                                     "<< /Type /Outlines /First 6 0 R /Last " +
                                         std::to_string(5 + items) + " 0 R /Count " +
                                         std::to_string(items) + " >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>"};
    for (int i = 0; i < items; ++i) {
        int number = 6 + i;
        std::string item = "<< /Title (Item " + std::to_string(i) + ") /Parent 3 0 R";
        if (i > 0) {
            item += " /Prev " + std::to_string(number - 1) + " 0 R";
        }
        if (i + 1 < items) {
            item += " /Next " + std::to_string(number + 1) + " 0 R";
        }
        objects.push_back(item + " /Dest [ 4 0 R /Fit ] >>");
    }
    return RawPdf(objects);
}

TEST(CostTest, AnOutlineCostsWhatItKeeps) {
    if (Sanitized) {
        GTEST_SKIP() << "needs a bound on the address space, which the sanitizers reserve past";
    }
    // 100,000 items before the run, none kept: every item's value was held (about 1 KB each).
    TTempDir dir;
    WriteFileBytes(dir / "big.pdf", OutlineChain(100000));
    TChildEnd end = RunWithin(size_t{64} << 20, [&] { return RunIndex(dir / "big.pdf", 2, 1); });
    EXPECT_TRUE(end.Returned);
    EXPECT_EQ(end.Result, 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    EXPECT_EQ(index.Pages.size(), 1u);
    EXPECT_FALSE(index.Pdf->getRoot().hasKey("/Outlines"));
}

TEST(CostTest, ARepairOfManyTrailersThatDoNotReadCostsWhatTheFileHolds) {
    if (Sanitized) {
        GTEST_SKIP() << "needs a bound on the address space, which the sanitizers reserve past";
    }
    // A damaged file (no table) whose end is 200,000 times "trailer <<": the rebuild parses each
    // of them, and qpdf kept a warning of each (about 2.6 KB), 520 MB for a file of 2.2 MB.
    std::string bytes =
        RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>"});
    bytes.resize(bytes.find("xref\n"));
    for (int i = 0; i < 200000; ++i) {
        bytes += "trailer << ";
    }
    bytes += "\n%%EOF\n";
    TTempDir dir;
    WriteFileBytes(dir / "big.pdf", bytes);
    TChildEnd end = RunWithin(size_t{128} << 20, [&] { return RunIndex(dir / "big.pdf", 1, 1); });
    EXPECT_TRUE(end.Returned);
    EXPECT_EQ(end.Result, 1);
}

} // namespace
} // namespace quorvix::test
