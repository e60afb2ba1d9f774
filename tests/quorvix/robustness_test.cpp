// No input file crashes the library or makes it talk: every one ends in a result.
#include "quorvix/index/page_run.h"
#include "quorvix/platform/platform_file.h"
#include "quorvix/qpdf/qpdf_document.h"
#include "quorvix/read/file_document.h"
#include "tests/quorvix/test_support.h"

#include <gtest/gtest.h>
#include <limits>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFWriter.hh>

namespace quorvix::test {
namespace {

std::string Ref(size_t number) {
    return std::to_string(number) + " 0 R";
}

// A catalog (1), a page tree (2) with `pages` pages (3 ...) whose own entries are `entries`.
std::vector<std::string> SimpleObjects(int pages, const std::string& entries = "") {
    // Object n stands at index n - 1, and callers append further objects by that rule. The page
    // tree is a blank entry until the loop has gathered its kids.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += Ref(static_cast<size_t>(3 + i)) + " ";
        // /TestPage numbers the pages from 1 and travels with the copied page, so a test can tell
        // which source page it got. `entries` comes after /MediaBox, so a caller that passes its
        // own /MediaBox makes a page with that key twice.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /TestPage " +
                          std::to_string(i + 1) + " " + entries + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>";
    return objects;
}

// Returns the number of pages written or an error code. Each call overwrites big.pdf, and the
// index lands beside it as big-idx.pdf, which the tests read back.
int32_t RunOn(const TTempDir& dir, const std::string& bytes, int32_t first, int32_t count) {
    WriteFileBytes(dir / "big.pdf", bytes);
    return RunIndex(dir / "big.pdf", first, count);
}

TEST(Robustness, ReferenceChainsOfAnyDepthAreCopiedWithoutRecursion) {
    TTempDir dir;
    const size_t depth = 35000; // deeper than a recursive copy survives
    std::vector<std::string> objects = SimpleObjects(2);
    // Two pages make four objects, so the chain starts at object 5; the number has to be taken
    // before the loop appends anything.
    size_t chainStart = objects.size() + 1;
    // Inserts before the closing ">>", the last two characters of the first page (object 3). Only
    // this page leads to the chain.
    objects[2].insert(objects[2].size() - 2, "/PieceInfo " + Ref(chainStart));
    for (size_t i = 0; i < depth; ++i) {
        // Object 5 + i points to object 6 + i through an array, so both containers are on the
        // path; the last one holds /End instead of a further reference.
        objects.push_back(i + 1 < depth ? "<< /Next [ " + Ref(chainStart + i + 1) + " ] >>"
                                        : "<< /End true >>");
    }
    EXPECT_EQ(RunOn(dir, RawPdf(objects), 1, 1), 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    QPDFObjectHandle link = index.Pages[0].getKey("/PieceInfo");
    size_t length = 0;
    // The check walks the copy in a loop too: recursion 35,000 deep could exhaust the test's own
    // stack.
    while (link.hasKey("/Next")) {
        link = link.getKey("/Next").getArrayItem(0);
        ++length;
    }
    // 35,000 objects have 34,999 links between them, so a copy cut short at any depth fails here.
    EXPECT_EQ(length, depth - 1);
    EXPECT_TRUE(link.getKey("/End").getBoolValue());
}

// Here the depth lies within one object, 50,000 arrays inside each other, so it meets the parser
// and not only the copier. Which of the three results comes back is left open; a crash or another
// code fails.
TEST(Robustness, DeeplyNestedDirectObjectsEndInAResult) {
    TTempDir dir;
    std::vector<std::string> objects = SimpleObjects(1);
    objects[2].insert(objects[2].size() - 2,
                      "/PieceInfo " + std::string(50000, '[') + std::string(50000, ']'));
    int32_t result = RunOn(dir, RawPdf(objects), 1, 1);
    EXPECT_TRUE(result == 1 || result == QUORVIX_E_DAMAGED || result == QUORVIX_E_SEPARATE_AT_PAGE)
        << result;
}

// Object 4 refers to itself and to array 5, which refers back to both. A copier has to remember
// the new number of an object before it follows its references, or the loop would not end.
TEST(Robustness, ReferenceLoopsAreCopiedOnce) {
    TTempDir dir;
    std::vector<std::string> objects = SimpleObjects(1, "/PieceInfo 4 0 R");
    objects.push_back("<< /Other 5 0 R /Self 4 0 R >>");
    objects.push_back("[ 4 0 R 5 0 R ]");
    ASSERT_EQ(RunOn(dir, RawPdf(objects), 1, 1), 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    QPDFObjectHandle piece = index.Pages[0].getKey("/PieceInfo");
    // Comparing object numbers proves identity: a second copy of object 4 would look the same but
    // have another number.
    EXPECT_EQ(piece.getKey("/Self").getObjGen(), piece.getObjGen());
    EXPECT_EQ(piece.getKey("/Other").getArrayItem(0).getObjGen(), piece.getObjGen());
}

TEST(Robustness, PageTreesThatLieOrLoopAreWalkedAsTheyAre) {
    TTempDir dir;
    struct TCase {
        const char* Name;
        std::vector<std::string> Objects;
        int32_t First, Count;
        int32_t Result;
        std::vector<int> Pages;
    };
    // Swaps only the root node's text; the pages keep their own /Parent and /TestPage, so the rows
    // differ in nothing but the tree.
    auto withTree = [](std::string tree, int pages) {
        std::vector<std::string> objects = SimpleObjects(pages);
        objects[1] = tree;
        return objects;
    };
    // Results follow from the kids and not from /Count. CountTooHigh asks for pages 2 to 11 of a
    // tree that says 100 but holds 3, and gets 2 and 3; CountTooLowClipped asks for 1 to 5 under a
    // /Count of 2 and gets all 3.
    std::vector<TCase> cases = {
        {"CountTooHigh",
         withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 100 >>", 3),
         2,
         10,
         2,
         {2, 3}},
        {"CountTooHighPastEnd",
         withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 100 >>", 3),
         5,
         1,
         QUORVIX_E_SEPARATE_AT_PAGE,
         {}},
        {"CountTooLow",
         withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 1 >>", 3),
         3,
         1,
         1,
         {3}},
        {"CountTooLowClipped",
         withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 2 >>", 3),
         1,
         5,
         3,
         {1, 2, 3}},
        {"CountNegative",
         withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count -4 >>", 2),
         2,
         1,
         1,
         {2}},
        {"CountMissing", withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R ] >>", 2), 1, 2, 2, {1, 2}},
        {"LoopToRoot",
         withTree("<< /Type /Pages /Kids [ 3 0 R 2 0 R 4 0 R ] /Count 3 >>", 2),
         1,
         9,
         2,
         {1, 2}},
        {"KidsThatAreNotPages",
         withTree("<< /Type /Pages /Kids [ 3 0 R null 7 (x) 99 0 R 4 0 R ] /Count 2 >>", 2),
         2,
         1,
         1,
         {2}},
        {"SamePageTwice",
         withTree("<< /Type /Pages /Kids [ 3 0 R 3 0 R 4 0 R ] /Count 3 >>", 2),
         1,
         3,
         3,
         {1, 1, 2}}, // as many pages as the tree says
    };
    {
        // A node below the root that holds its ancestor and claims many pages.
        std::vector<std::string> objects = SimpleObjects(2);
        // Node 5 lists the root and itself, so it adds no page: the walk finds object 3, nothing
        // in node 5, then object 4 as page 2.
        objects[1] = "<< /Type /Pages /Kids [ 3 0 R 5 0 R 4 0 R ] /Count 1000 >>";
        objects.push_back("<< /Type /Pages /Kids [ 2 0 R 5 0 R ] /Count 997 /Parent 2 0 R >>");
        cases.push_back({"NodeLoop", objects, 2, 1, 1, {2}});
    }
    {
        // Three inner nodes of 3 pages each; the middle one says it holds none, which alone
        // would make a descent by counts skip it: pages 7 and 8 for 4 and 5.
        std::vector<std::string> objects = SimpleObjects(9);
        // Nine pages take the numbers 3 to 11, so the inner nodes appended below are objects 12,
        // 13 and 14.
        objects[1] = "<< /Type /Pages /Kids [ 12 0 R 13 0 R 14 0 R ] /Count 9 >>";
        objects.push_back("<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 3 /Parent 2 0 R >>");
        objects.push_back("<< /Type /Pages /Kids [ 6 0 R 7 0 R 8 0 R ] /Count 0 /Parent 2 0 R >>");
        objects.push_back(
            "<< /Type /Pages /Kids [ 9 0 R 10 0 R 11 0 R ] /Count 3 /Parent 2 0 R >>");
        cases.push_back({"InnerCountTooLow", objects, 4, 2, 2, {4, 5}});
        // The first node saying it holds 6 instead: skipped by its count, it would hide pages
        // 4 to 6 (page 4 for 7).
        objects[11] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 6 /Parent 2 0 R >>";
        // Indexes 11 and 12 hold objects 12 and 13. The row added before has its own copy of the
        // vector, so these changes do not reach it.
        objects[12] = "<< /Type /Pages /Kids [ 6 0 R 7 0 R 8 0 R ] /Count 3 /Parent 2 0 R >>";
        cases.push_back({"InnerCountTooHigh", objects, 7, 1, 1, {7}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this, a row could read the index that the row before it left behind.
        fs::remove(dir / "big-idx.pdf");
        // A wrong result ends the test here, as the pages read below would mean nothing.
        ASSERT_EQ(RunOn(dir, RawPdf(c.Objects), c.First, c.Count), c.Result);
        // Results below QUORVIX_ERROR_FIRST are page counts; a row that expects an error has no
        // index to read.
        if (c.Result < QUORVIX_ERROR_FIRST) {
            std::vector<int> pages;
            for (auto& page : ReadPdf(dir / "big-idx.pdf").Pages) {
                pages.push_back(TestPageOf(page));
            }
            EXPECT_EQ(pages, c.Pages);
        }
    }
}

// What reading an index back counts: each page once, whatever the tree says of itself.
TEST(Robustness, PagesAreCountedAsTheTreeHoldsThem) {
    // SamePageTwice counts 2 here, while indexing the same tree above yields 3 pages: this count
    // goes by distinct pages, that one by places in the tree. A tree without /Kids gives -1, which
    // keeps it apart from an empty one with 0.
    struct TCase {
        const char* Name;
        std::string Bytes;
        int64_t Pages;
        int FirstPage; // its /TestPage, 0 for none
    };
    auto withTree = [](const std::string& tree, int pages) {
        std::vector<std::string> objects = SimpleObjects(pages);
        objects[1] = tree;
        return RawPdf(objects);
    };
    // Pages are objects 3 to 6, the inner nodes 7 and 8. The walk goes from the root to 7, finds
    // page object 4, then 5 and 6 in node 8, passes over the loop back to 7, and ends with 3: four
    // pages, the first with /TestPage 2.
    std::vector<std::string> nested = SimpleObjects(4);
    nested[1] = "<< /Type /Pages /Kids [ 7 0 R 3 0 R ] /Count 1 >>";
    nested.push_back("<< /Type /Pages /Kids [ 4 0 R 8 0 R ] /Count 9 /Parent 2 0 R >>");
    nested.push_back("<< /Type /Pages /Kids [ 5 0 R 6 0 R 7 0 R ] /Parent 7 0 R >>");
    TPdfBuilder builder;
    // Packs the objects so that both readers have to unpack streams to find the tree: three nodes
    // of four pages make the 12 expected.
    builder.UseObjectStreams(true);
    for (int node = 0; node < 3; ++node) {
        QPDFObjectHandle parent = builder.AddNode();
        for (int page = 0; page < 4; ++page) {
            builder.AddPage("", "", parent);
        }
    }
    std::vector<TCase> cases = {
        {"Flat", withTree("<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 3 >>", 3), 3, 1},
        {"CountsThatLie", RawPdf(nested), 4, 2},
        {"LoopToRoot", withTree("<< /Type /Pages /Kids [ 3 0 R 2 0 R 4 0 R ] /Count 3 >>", 2), 2,
         1},
        {"KidsThatAreNotPages",
         withTree("<< /Type /Pages /Kids [ null 7 (x) 99 0 R 4 0 R 3 0 R ] /Count 2 >>", 2), 2, 2},
        {"SamePageTwice", withTree("<< /Type /Pages /Kids [ 3 0 R 3 0 R 4 0 R ] /Count 3 >>", 2), 2,
         1},
        {"NoPages", withTree("<< /Type /Pages /Kids [ ] /Count 0 >>", 0), 0, 0},
        {"NoPageTree", withTree("<< /Type /Pages /Count 2 >>", 2), -1, 0},
        {"InObjectStreams", builder.SaveToString(), 12, 0},
    };
    TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(dir / "big.pdf", c.Bytes);
        // The same through the library's own reader and through qpdf's.
        TReadOnlyFile file(dir / "big.pdf");
        TFileDocument own(file, "big.pdf");
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // qpdf reads from this buffer without copying it, so the bytes must outlive `pdf`; the row
        // holds them for the whole loop.
        pdf.processMemoryFile("big.pdf", c.Bytes.data(), c.Bytes.size());
        TQpdfDocument theirs(pdf);
        for (TDocument* document :
             {static_cast<TDocument*>(&own), static_cast<TDocument*>(&theirs)}) {
            TValue first;
            EXPECT_EQ(CountPages(*document, &first), c.Pages);
            // Rows with 0 skip the check: they either have no first page or, as InObjectStreams
            // does, leave its number unchecked.
            if (c.FirstPage != 0) {
                EXPECT_EQ(document->ResolveKey(first, "TestPage"), TValue::Integer(c.FirstPage));
            }
        }
    }
}

TEST(Robustness, APageTreeDeeperThanTheLimitIsReported) {
    TTempDir dir;
    TPdfBuilder builder;
    QPDFObjectHandle node = builder.Root();
    // Each node becomes the parent of the next, so the only page lies below 5,000 nested nodes.
    // The tree is otherwise sound, which makes its depth the sole reason for the error.
    for (int i = 0; i < 5000; ++i) {
        node = builder.AddNode("", node);
    }
    builder.AddPage("", "", node);
    builder.Save(dir / "big.pdf");
    EXPECT_EQ(RunIndex(dir / "big.pdf", 1, 1), QUORVIX_E_LIMITS);
}

TEST(Robustness, FilesWithoutAPageTreeAreDamaged) {
    TTempDir dir;
    // The chain from catalog to page tree breaks at a different step in each row: no /Pages, a
    // /Pages that is an array, a catalog that is a number.
    struct TCase {
        const char* Name;
        std::vector<std::string> Objects;
    } cases[] = {
        {"NoPages", {"<< /Type /Catalog >>"}},
        {"PagesNotADictionary", {"<< /Type /Catalog /Pages 2 0 R >>", "[ 1 2 3 ]"}},
        {"RootNotADictionary", {"42"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RunOn(dir, RawPdf(c.Objects), 1, 1), QUORVIX_E_DAMAGED);
    }
}

TEST(Robustness, BrokenObjectsInsideTheCopiedPagesEndInAResult) {
    TTempDir dir;
    // Object 4, appended below, is a small content stream. The variants also use it where a
    // resource dictionary, an annotation or an array of annotations belongs.
    std::vector<std::string> variants = {
        "/Contents 99 0 R",                          // missing object
        "/Contents 4 0 R /Resources 4 0 R",          // wrong types
        "/Annots [ 4 0 R 1 (x) ] /Resources (text)", // junk annotations
        "/Annots 4 0 R /MediaBox [ 0 0 0 0 ] /CropBox [ (a) ]",
        "/Rotate 45 /MediaBox [ 1e999 0 -5 nan ]",
        "/Contents [ 4 0 R null 3 0 R ]", // the page as its own content
    };
    for (const auto& entries : variants) {
        SCOPED_TRACE(entries);
        std::vector<std::string> objects = SimpleObjects(1, entries);
        objects.push_back("<< /Length 5 >>\nstream\nq Q Q\nendstream");
        int32_t result = RunOn(dir, RawPdf(objects), 1, 1);
        // Which of the three results a variant gives is not fixed, only that the run returns with
        // one of them.
        EXPECT_TRUE(result == 1 || result == QUORVIX_E_DAMAGED ||
                    result == QUORVIX_E_SEPARATE_AT_PAGE)
            << result;
    }
}

TEST(Robustness, GarbageAfterAPdfHeaderEndsInAResult) {
    TTempDir dir;
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed: every run makes the same damage, so the
    // round in a failure's trace is enough to repeat it. The byte comes from bits 16 to 23, as the
    // lowest bits of such a generator repeat soon.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<char>((seed >> 16) & 0xFF);
    };
    std::string valid = RawPdf(SimpleObjects(3));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Damage does not add up over the rounds, but the seed runs on, so each round breaks other
        // places.
        std::string bytes = valid;
        for (int i = 0; i < 40; ++i) {
            // Scales a byte to a position: in 1,000 bytes, 128 gives 500 and 255 gives 996, so
            // `at` stays below the size. The cast through unsigned char matters where char is
            // signed: a negative value would turn into a huge size_t.
            size_t at =
                static_cast<size_t>(static_cast<unsigned char>(next())) * bytes.size() / 256;
            bytes[at] = next();
        }
        int32_t result = RunOn(dir, bytes, 1, 2);
        // Either page may be lost to the damage, so one page is as good a result as two.
        EXPECT_TRUE((result >= 1 && result <= 2) || result == QUORVIX_E_DAMAGED ||
                    result == QUORVIX_E_SEPARATE_AT_PAGE)
            << result;
    }
}

TEST(Robustness, NamesOnlyARepairReadsAreWrittenSoThatTheyReadBack) {
    // "#zz" is no escape: the library's reader leaves the file to qpdf's repair, which keeps the
    // "#" as a NUL byte; readers take it for the byte "#".
    TTempDir dir;
    // Three ways to fall short of two hex digits after "#": other letters, nothing at all, and a
    // single digit.
    for (const char* key : {"/Ke#zzy", "/#", "/A#4"}) {
        SCOPED_TRACE(key);
        std::vector<std::string> objects = SimpleObjects(1, std::string(key) + " (value)");
        ASSERT_EQ(RunOn(dir, RawPdf(objects), 1, 1), 1);
        TReadPdf index = ReadPdf(dir / "big-idx.pdf");
        std::string expected = key;
        // A missing key reads as null, which unparses to "null", so a name written otherwise fails
        // the comparison.
        EXPECT_EQ(index.Pages[0].getKey(expected).unparse(), "(value)");
    }
}

TEST(Robustness, NothingIsWrittenToStandardOutputOrError) {
    TTempDir dir;
    std::vector<std::string> objects = SimpleObjects(2, "/Contents 99 0 R");
    std::string broken = RawPdf(objects);
    // Four bytes replace four, so every offset in the file stays right and only the table's
    // keyword is broken.
    broken.replace(broken.find("xref"), 4, "xrof"); // needs a repair, with warnings
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    WriteFileBytes(dir / "broken.pdf", broken);
    int32_t repaired = RunIndex(dir / "broken.pdf", 1, 2);
    WriteFileBytes(dir / "garbage.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 7 0 R >>");
    int32_t garbage = RunIndex(dir / "garbage.pdf", 1, 2);
    // Both captures end before the first expectation, since a failure message printed during a
    // capture would be swallowed with the rest.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // Silence alone would prove little: the count of 2 shows that the broken file really was
    // repaired and indexed.
    EXPECT_EQ(repaired, 2);
    EXPECT_EQ(garbage, QUORVIX_E_DAMAGED);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

} // namespace
} // namespace quorvix::test

namespace quorvix::test {
namespace {

TEST(Robustness, LoopsAndJunkInNavigationStructuresEndInAResult) {
    TTempDir dir;
    // 1 catalog, 2 pages root, 3-5 pages, then navigation objects from 6 on.
    std::vector<std::string> objects = SimpleObjects(3);
    // Every document-wide structure leads into a loop or junk: /Fields names field 10 twice and a
    // number, and /CO names a page among the fields.
    objects[0] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> /Outlines 7 0 R "
                 "/PageLabels 9 0 R /AcroForm << /Fields [ 10 0 R 10 0 R 42 ] /CO [ 10 0 R 3 0 R ] "
                 ">> /Dests 11 0 R >>";
    // Page 2 names node 12 as its parent, though the root lists the page directly. Node 12 is its
    // own parent, so a climb by /Parent from this page never reaches the root.
    objects[3] = "<< /Type /Page /Parent 12 0 R /MediaBox [ 0 0 200 200 ] /TestPage 2 /Annots [ "
                 "13 0 R 14 0 R 15 0 R 10 0 R ] >>";
    // The name tree holds itself twice, as a direct kid and through an inline node whose limits
    // take in the name "x" that the links look up.
    objects.push_back("<< /Kids [ 6 0 R << /Limits [ (a) (z) ] /Kids [ 6 0 R ] >> ] >>");  // 6
    objects.push_back("<< /First 8 0 R /Count 99999999 >>");                               // 7
    // The outline item is its own next sibling and its own first child, so a walk in either
    // direction comes back to it.
    objects.push_back("<< /Title (loop) /Next 8 0 R /First 8 0 R /Dest (x) /Count -5 >>"); // 8
    objects.push_back("<< /Kids [ 9 0 R << /Nums [ 0 << /S /D >> (x) 7 -1 << /S /r >> ] >> ] >>");
    objects.push_back(
        "<< /T (f) /Parent 10 0 R /Kids [ 10 0 R ] /Subtype /Widget /Rect [ 0 0 1 1 ] "
        "/P 4 0 R >>");                                                                 // 10
    objects.push_back("<< /x [ 5 0 R /Fit ] >>");                                       // 11
    objects.push_back("<< /Type /Pages /Kids [ 4 0 R ] /Count 1 /Parent 12 0 R >>");    // 12
    // The three links take different routes: the string goes through the name tree (6), the name
    // through the catalog's /Dests (11), and the array points at a tree node where a page belongs.
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [ 0 0 1 1 ] /Dest (x) >>"); // 13
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [ 0 0 1 1 ] /Dest /x >>");  // 14
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [ 0 0 1 1 ] /Dest [ 12 0 R ] >>");
    std::string raw = RawPdf(objects);
    // The same objects once more, most of them in object streams.
    QPDF rewritten;
    rewritten.setSuppressWarnings(true);
    rewritten.processMemoryFile("raw", raw.data(), raw.size());
    QPDFWriter writer(rewritten);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // The size is passed along because the packed streams may hold zero bytes, at which a plain C
    // string would end.
    std::string streamed(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    for (const std::string& bytes : {raw, streamed}) {
        WriteFileBytes(dir / "big.pdf", bytes);
        // Page 2 has the annotations; pages 1 and 3 show that the document-wide loops alone do no
        // harm either.
        for (int32_t first : {1, 2, 3}) {
            SCOPED_TRACE(first);
            int32_t result = RunIndex(dir / "big.pdf", first, 1);
            EXPECT_TRUE(result == 1 || result == QUORVIX_E_DAMAGED) << result;
        }
    }
}

TEST(Robustness, PageCountsNearTheLargestNumberAreNoOverflow) {
    // Two inner nodes claim the most pages a number holds; a link on the copied page leads to a
    // page after both, whose number the resolver adds up from those counts.
    const std::string most = std::to_string(std::numeric_limits<int64_t>::max());
    // The link leads to object 7, which follows nodes 3 and 5. Adding up their counts gives twice
    // the largest int64_t, a signed overflow unless the sum is capped. The copied page is object
    // 8, the fourth, in line with the root's honest count.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R 5 0 R 7 0 R 8 0 R ] /Count 4 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R ] /Count " + most + " >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [ 0 0 200 200 ] /TestPage 1 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [ 6 0 R ] /Count " + most + " >>",
        "<< /Type /Page /Parent 5 0 R /MediaBox [ 0 0 200 200 ] /TestPage 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /TestPage 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /TestPage 4 /Annots [ 9 0 R ] >>",
        "<< /Type /Annot /Subtype /Link /Rect [ 0 0 10 10 ] /Dest [ 7 0 R /Fit ] >>",
    };
    TTempDir dir;
    EXPECT_EQ(RunOn(dir, RawPdf(objects), 4, 1), 1);
    EXPECT_EQ(ReadPdf(dir / "big-idx.pdf").Pages.size(), 1u);
}

// An RC4-encrypted big file of 10 pages that opens without a password, whose encryption
// dictionary says /Length 007 instead of 128: qpdf reads it, but a copy of its encryption cannot
// be read back.
std::string WithLyingKeyLength() {
    TPdfBuilder builder;
    builder.AddPages(10);
    QPDFWriter writer(builder.Pdf());
    writer.setOutputMemory();
    writer.setStaticID(true);
    // An empty user password lets the file open without one, while the owner password still causes
    // an encryption dictionary to be written.
    writer.setR3EncryptionParametersInsecure("", "owner", true, true, true, true, true, true,
                                             qpdf_r3p_full);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    std::string bytes(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    size_t standard = bytes.find("/Filter /Standard");
    // Goes back from the /Filter entry to the start of its object, so that the search for /Length
    // begins inside the encryption dictionary and not at an earlier object.
    size_t start = bytes.rfind("obj", standard);
    size_t length = bytes.find("/Length 128", start);
    // Checks that the match lies before the end of that same object; a /Length found further on
    // would belong to something else.
    EXPECT_LT(length, bytes.find("endobj", standard));
    bytes.replace(length, 11, "/Length 007"); // as long as before: the offsets stay right
    return bytes;
}

TEST(Robustness, AnIndexThatCannotBeReadBackIsNeverReportedAsWritten) {
    TTempDir dir;
    fs::path big = PlainPdf(dir, "big.pdf", 2);
    ASSERT_EQ(RunIndex(big, 1, 1), 1);
    // The bytes of a good index from an earlier run: a failed run must leave them as they are.
    const std::string older = ReadFileBytes(dir / "big-idx.pdf");
    for (const char* text : {"Index", ""}) {
        SCOPED_TRACE(*text != '\0' ? "with a stamp" : "without");
        WriteFileBytes(big, WithLyingKeyLength());
        // The error has to come with and without a stamp, so the check on the written index cannot
        // depend on the stamp's text.
        EXPECT_EQ(RunIndex(big, 1, 4, text), QUORVIX_E_WRITE);
        EXPECT_EQ(ReadFileBytes(dir / "big-idx.pdf"), older);
        // Exactly two names: a failed run leaves no temporary file in the folder.
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"big-idx.pdf", "big.pdf"}));
    }
}

TEST(Robustness, AnnotationParentChainsAreCopiedOnlyAsFarAsTheDepthLimit) {
    // A pop-up annotation above 10,000 more, each the /Parent of the one before; and a second
    // annotation on the same chain.
    constexpr int Chain = 10000;
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Annots [ 4 0 R 5 0 R ] >>",
        "<< /Type /Annot /Subtype /Popup /Rect [ 0 0 10 10 ] /Parent 6 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [ 0 0 10 10 ] /Parent 7 0 R >>"};
    for (int i = 0; i < Chain; ++i) {
        // The number of the object about to be appended: the chain runs from 6 to 10005, each
        // naming the next, and the last has no /Parent.
        size_t self = objects.size() + 1;
        objects.push_back("<< /Type /Annot /Subtype /Text /Rect [ 0 0 10 10 ]" +
                          (i + 1 < Chain ? " /Parent " + Ref(self + 1) : std::string()) + " >>");
    }
    TTempDir dir;
    ASSERT_EQ(RunOn(dir, RawPdf(objects), 1, 1), 1);
    TReadPdf index = ReadPdf(dir / "big-idx.pdf");
    size_t objectsInIndex = AllObjects(*index.Pdf).size();
    // The bounds catch three faults: no limit would give over 10,000 objects, a copy of the chain
    // for each annotation about 8,000, and a chain dropped altogether only a handful.
    EXPECT_GT(objectsInIndex, 4000u); // the chain as far as the limit
    EXPECT_LT(objectsInIndex, 4200u);
    QPDFObjectHandle annots = index.Pages.at(0).getKey("/Annots");
    ASSERT_EQ(annots.getArrayNItems(), 3); // and the stamp's link
    EXPECT_TRUE(annots.getArrayItem(1).getKey("/Parent").isDictionary());
}

// A file with a cross-reference stream whose page tree root (object 2) lies in a compressed object
// stream (object 4) that decodes to `padding` blanks after it.
std::string PagesInAnObjectStream(size_t padding) {
    std::string pages = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    // The stream's index says that object 2 starts at offset 0 after the header; the header's 4
    // bytes are the /First value below.
    std::string header = "2 0\n";
    std::string data = header + pages + std::string(padding, ' ');
    std::string packed = Compressed(data);
    std::string pdf = "%PDF-1.5\n";
    // Filled in file order with objects 1, 3 and 4. Object 2 has no offset of its own, as it lies
    // inside object 4.
    std::vector<size_t> offsets;
    offsets.push_back(pdf.size());
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "4 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) +
           " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
           packed + "\nendstream\nendobj\n";
    // The cross-reference stream is object 5, so this offset serves both its own entry and
    // startxref.
    size_t xref = pdf.size();
    std::string entries;
    auto entry = [&entries](int type, size_t field, size_t index) {
        AppendXRefEntry(entries, type, field, index);
    };
    // Entries go by object number from 0 to 5, six bytes each by the widths 1, 4 and 1. The one of
    // type 2 places object 2 in stream 4 at index 0; those of type 1 hold file offsets.
    entry(0, 0, 0);
    entry(1, offsets[0], 0);
    entry(2, 4, 0);
    entry(1, offsets[1], 0);
    entry(1, offsets[2], 0);
    entry(1, xref, 0);
    pdf += "5 0 obj\n<< /Type /XRef /Size 6 /W [ 1 4 1 ] /Root 1 0 R /Length " +
           std::to_string(entries.size()) + " >>\nstream\n" + entries +
           "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(Robustness, AnObjectStreamPastTheLimitsCostsLittleAndIsReported) {
    TTempDir dir;
    // The same file with little padding indexes well, which shows that the hand-made structure is
    // sound and that the size alone causes the error below.
    EXPECT_EQ(RunOn(dir, PagesInAnObjectStream(1000), 1, 1), 1);
    // 80 MB of blanks in 80 KB: the page tree is refused, nothing can be written.
    EXPECT_EQ(RunOn(dir, PagesInAnObjectStream(size_t{80} << 20), 1, 1), QUORVIX_E_LIMITS);
}

} // namespace
} // namespace quorvix::test
