// Damaged files whose objects lie in object streams: the wanted pages still come out.
#include "tests/quorvix/test_support.h"

#include <functional>
#include <gtest/gtest.h>

namespace quorvix::test {
namespace {

struct TLayout {
    int Pages = 10;
    int PerStream = 4; // objects in one object stream
    const char* CatalogType = "/Catalog";
    size_t Bomb = 0;   // blanks in an object stream before the others, compressed
    bool Typed = true; // the page tree node and the pages say /Type; producers may leave it out
};

struct TStreamFile {
    std::string Bytes;
    std::vector<size_t> ObjectStreams; // offsets of the object streams, in order
    size_t XRef = 0;                   // offset of the cross-reference stream
};

// A file as current producers write one: the catalog (1), the page tree (2) and its pages (3 ...)
// in compressed object streams, the pages' content streams in the open before them, and a
// cross-reference stream at the end.
TStreamFile ObjectStreamPdf(const TLayout& layout) {
    std::vector<std::string> objects;
    objects.push_back(std::string("<< /Type ") + layout.CatalogType + " /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < layout.Pages; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        objects.push_back(std::string("<< ") + (layout.Typed ? "/Type /Page " : "") +
                          "/Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Contents " +
                          std::to_string(3 + layout.Pages + i) + " 0 R /TestPage " +
                          std::to_string(i + 1) + " >>");
    }
    objects.insert(objects.begin() + 1, std::string("<< ") + (layout.Typed ? "/Type /Pages " : "") +
                                            "/Kids [ " + kids + "] /Count " +
                                            std::to_string(layout.Pages) + " >>");

    TStreamFile file;
    file.Bytes = "%PDF-1.5\n";
    // Per object number: type 1 (offset) or 2 (object stream, index).
    struct TXRefEntry {
        size_t Type = 0, Field = 0, Index = 0;
    };
    std::vector<TXRefEntry> entries(objects.size() + 1); // the packed objects' are filled below
    entries[0].Index = 65535;
    for (int i = 0; i < layout.Pages; ++i) {
        std::string content = "% page " + std::to_string(i + 1) + "\n0 0 m 10 10 l S\n";
        size_t number = objects.size() + 1 + static_cast<size_t>(i);
        entries.push_back({1, file.Bytes.size(), 0});
        file.Bytes += std::to_string(number) + " 0 obj\n<< /Length " +
                      std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream\nendobj\n";
    }
    if (layout.Bomb > 0) {
        std::string packed = Compressed("1 0 null" + std::string(layout.Bomb, ' '));
        entries.push_back({1, file.Bytes.size(), 0});
        file.Bytes += std::to_string(entries.size() - 1) +
                      " 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length " +
                      std::to_string(packed.size()) + " >>\nstream\n" + packed +
                      "\nendstream\nendobj\n";
    }
    const auto perStream = static_cast<size_t>(layout.PerStream);
    for (size_t start = 0; start < objects.size(); start += perStream) {
        size_t number = entries.size();
        size_t end = std::min(objects.size(), start + perStream);
        std::string header;
        std::string body;
        for (size_t i = start; i < end; ++i) {
            header += std::to_string(i + 1) + " " + std::to_string(body.size()) + " ";
            entries[i + 1] = {2, number, i - start};
            body += objects[i] + "\n";
        }
        std::string packed = Compressed(header + body);
        file.ObjectStreams.push_back(file.Bytes.size());
        entries.push_back({1, file.Bytes.size(), 0});
        file.Bytes += std::to_string(number) + " 0 obj\n<< /Type /ObjStm /N " +
                      std::to_string(end - start) + " /First " + std::to_string(header.size()) +
                      " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
                      " >>\nstream\n" + packed + "\nendstream\nendobj\n";
    }
    file.XRef = file.Bytes.size();
    entries.push_back({1, file.XRef, 0});
    std::string table;
    for (const auto& [type, field, index] : entries) {
        AppendXRefEntry(table, static_cast<int>(type), field, index, 2);
    }
    file.Bytes += std::to_string(entries.size() - 1) + " 0 obj\n<< /Type /XRef /Size " +
                  std::to_string(entries.size()) + " /W [ 1 4 2 ] /Root 1 0 R /Length " +
                  std::to_string(table.size()) + " >>\nstream\n" + table +
                  "\nendstream\nendobj\nstartxref\n" + std::to_string(file.XRef) + "\n%%EOF\n";
    return file;
}

// Replaces the first `from` at or after `at` in `bytes` by `to`.
void Replace(std::string& bytes, const std::string& from, const std::string& to, size_t at = 0) {
    size_t found = bytes.find(from, at);
    ASSERT_NE(found, std::string::npos) << from;
    bytes.replace(found, from.size(), to);
}

TEST(Recovery, PagesInObjectStreamsOfADamagedFileAreFound) {
    struct TCase {
        const char* Name;
        TLayout Layout;
        std::function<void(TStreamFile&)> Damage;
        int32_t First, Count;
        int32_t Result;
        std::vector<int> Pages;
    };
    auto cutAtXRef = [](size_t past) {
        return [past](TStreamFile& f) { f.Bytes.resize(f.XRef + past); };
    };
    const TCase cases[] = {
        {"Intact", {}, [](TStreamFile&) {}, 4, 2, 2, {4, 5}},
        {"CutInTheCrossReferenceStream", {}, cutAtXRef(40), 4, 2, 2, {4, 5}},
        {"CutBeforeTheCrossReferenceStream", {}, cutAtXRef(0), 4, 2, 2, {4, 5}},
        {"CrossReferenceStreamWidthsWrong",
         {},
         [](TStreamFile& f) { Replace(f.Bytes, "/W [ 1 4 2 ]", "/W [ 9 9 9 ]"); },
         4,
         2,
         2,
         {4, 5}},
        {"StartxrefWrong",
         {},
         [](TStreamFile& f) {
             Replace(f.Bytes, "startxref\n" + std::to_string(f.XRef), "startxref\n0");
         },
         9,
         5,
         2,
         {9, 10}},
        {"CutAndFirstWrong",
         {},
         [](TStreamFile& f) {
             f.Bytes.resize(f.XRef);
             size_t at = f.Bytes.find("/First ", f.ObjectStreams[0]) + 7;
             size_t end = f.Bytes.find(' ', at);
             int first = std::stoi(f.Bytes.substr(at, end - at));
             f.Bytes.replace(at, end - at, std::to_string(first + 3));
         },
         4,
         2,
         2,
         {4, 5}},
        {"CutAndNTooLarge",
         {},
         [](TStreamFile& f) {
             f.Bytes.resize(f.XRef);
             Replace(f.Bytes, "/N 4", "/N 9", f.ObjectStreams[0]);
         },
         4,
         2,
         2,
         {4, 5}},
        {"CutAndNTooSmall",
         {},
         [](TStreamFile& f) {
             f.Bytes.resize(f.XRef);
             Replace(f.Bytes, "/N 4", "/N 1", f.ObjectStreams[1]);
         },
         4,
         2,
         2,
         {4, 5}},
        {"CutAndNoCatalog", {.CatalogType = "/Catalxg"}, cutAtXRef(0), 4, 2, 2, {4, 5}},
        // The trailer's catalog is taken: its /Pages is a node by its /Kids alone.
        {"CutAndNoTypes", {.Typed = false}, cutAtXRef(0), 4, 2, 2, {4, 5}},
        // 16 MB of blanks in 16 KB, inflated no further than object streams ever shrink.
        {"CutWithAnObjectStreamBomb", {.Bomb = size_t{16} << 20}, cutAtXRef(0), 4, 2, 2, {4, 5}},
        {"CutInsideTheObjectStreams",
         {},
         [](TStreamFile& f) { f.Bytes.resize(f.ObjectStreams[2] + 30); },
         2,
         2,
         2,
         {2, 3}},
        {"CutAndAskedPastTheEnd", {}, cutAtXRef(0), 11, 1, QUORVIX_E_SEPARATE_AT_PAGE, {}},
        {"CutBeforeThePageTree",
         {},
         [](TStreamFile& f) { f.Bytes.resize(f.ObjectStreams[0] + 30); },
         1,
         1,
         QUORVIX_E_DAMAGED,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        TStreamFile file = ObjectStreamPdf(c.Layout);
        c.Damage(file);
        WriteFileBytes(dir / "big.pdf", file.Bytes);
        ASSERT_EQ(RunIndex(dir / "big.pdf", c.First, c.Count), c.Result);
        // The big file as it was, and no file beside it but the index.
        EXPECT_EQ(ReadFileBytes(dir / "big.pdf"), file.Bytes);
        if (c.Result >= QUORVIX_ERROR_FIRST) {
            EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.pdf"});
            continue;
        }
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
        std::vector<int> pages;
        for (auto& page : ReadPdf(dir / "big-idx.pdf").Pages) {
            pages.push_back(TestPageOf(page));
        }
        EXPECT_EQ(pages, c.Pages);
    }
}

} // namespace
} // namespace quorvix::test
