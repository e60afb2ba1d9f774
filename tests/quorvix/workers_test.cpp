// The index made with worker threads: the same bytes with none, one or many of them, and no
// thread left running when the call returns, whether it succeeds or fails.

#include "quorvix.h"
#include "quorvix/platform/worker_pool.h"
#include "tests/quorvix/failing_file_calls.h"
#include "tests/quorvix/pretend_processors.h"
#include "tests/quorvix/test_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quorvix::test {
namespace {

// Drawing operators naming fonts, forms and saves, then lines to `filler` bytes, which do not
// compress much.
std::string Drawing(int page, size_t filler) {
    std::string content = "q BT /F" + std::to_string(page % 4) + " 12 Tf (page) Tj ET\n";
    if (page % 3 == 0) {
        content += "q /Fm" + std::to_string(page % 2) + " Do\n"; // one save left open
    }
    content += "Q\n";
    std::minstd_rand random(static_cast<unsigned>(page));
    while (content.size() < filler) {
        content += std::to_string(random() % 1000) + " " + std::to_string(random() % 1000) +
                   " m 100 100 l S\n";
    }
    return content;
}

// Pages each with its own content, among fonts and forms shared by all, some of the pages with
// arrays of streams and one stream drawn by every page; qpdf compresses each stream.
void OwnAndSharedContent(TPdfBuilder& builder, int pages, size_t filler, bool objectStreams) {
    QPDFObjectHandle shared = builder.Stream("/F2 12 Tf q Q");
    QPDFObjectHandle form0 = builder.Stream("/F3 10 Tf", "<< /Type /XObject /Subtype /Form "
                                                         "/BBox [ 0 0 10 10 ] >>");
    QPDFObjectHandle form1 = builder.Stream(
        "/F0 9 Tf", "<< /Type /XObject /Subtype /Form /BBox [ 0 0 10 10 ] /Resources << /Font << "
                    "/F0 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> >>");
    std::string fonts;
    for (int f = 0; f < 6; ++f) {
        fonts +=
            "/F" + std::to_string(f) + " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> ";
    }
    QPDFObjectHandle resources = builder.Object("<< /Font << " + fonts + ">> >>");
    QPDFObjectHandle forms = QPDFObjectHandle::newDictionary();
    forms.replaceKey("/Fm0", form0);
    forms.replaceKey("/Fm1", form1);
    resources.replaceKey("/XObject", forms);
    for (int page = 1; page <= pages; ++page) {
        QPDFObjectHandle made = builder.AddPage(Drawing(page, filler));
        made.replaceKey("/Resources", resources);
        if (page % 5 == 0) {
            made.replaceKey("/Contents",
                            QPDFObjectHandle::newArray({made.getKey("/Contents"), shared}));
        }
    }
    builder.UseObjectStreams(objectStreams);
}

// A file written by hand: content under filters the library decodes and others it hands to
// qpdf, data that does not inflate, contents that are no stream, one stream on many pages.
std::string FiltersAndFailures(int pages) {
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Font << /F0 5 0 R /F1 5 0 R /F2 5 0 R /F3 5 0 R >> >>",
                                     "<< /Length 10 >>\nstream\n/F1 1 Tf q\nendstream",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int page = 0; page < pages; ++page) {
        const int number = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(number) + " 0 R ";
        std::string content = Drawing(page, 200);
        std::string stream;
        switch (page % 6) {
        case 0: {
            std::string data = Compressed(content);
            stream = "<< /Filter /FlateDecode /Length " + std::to_string(data.size()) +
                     " >>\nstream\n" + data + "\nendstream";
            break;
        }
        case 1: {
            std::string hex;
            for (char c : content) {
                const char* digits = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(c);
                hex += digits[byte >> 4];
                hex += digits[byte & 15];
            }
            hex += '>';
            stream = "<< /Filter /ASCIIHexDecode /Length " + std::to_string(hex.size()) +
                     " >>\nstream\n" + hex + "\nendstream";
            break;
        }
        case 2:
            stream = "<< /Filter /FlateDecode /Length 12 >>\nstream\nnot deflated\nendstream";
            break;
        case 3:
            stream = "<< /Filter [ /FlateDecode ] /Length " +
                     std::to_string(Compressed(content).size()) + " >>\nstream\n" +
                     Compressed(content) + "\nendstream";
            break;
        case 4:
            stream = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                     "\nendstream";
            break;
        case 5:
            stream = "[ 4 0 R 999 0 R ]"; // the shared stream and one that is not there
            break;
        }
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Resources 3 0 "
                          "R /Contents " +
                          std::to_string(number + 1) + " 0 R >>");
        objects.push_back(stream);
    }
    objects[1] = "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>";
    return RawPdf(objects);
}

struct TFixture {
    const char* Label;
    std::function<void(const fs::path&)> Make;
    int32_t First;
    int32_t Count;
};

const TFixture Fixtures[] = {
    {"own and shared content",
     [](const fs::path& path) {
         TPdfBuilder builder;
         OwnAndSharedContent(builder, 80, 300, false);
         builder.Save(path);
     },
     3, 70},
    {"own and shared content in object streams, long streams",
     [](const fs::path& path) {
         TPdfBuilder builder;
         OwnAndSharedContent(builder, 60, 40000, true);
         builder.Save(path);
     },
     1, 60},
    {"filters and failures",
     [](const fs::path& path) { WriteFileBytes(path, FiltersAndFailures(90)); }, 2, 80},
    {"an object half-way not where the table says: repaired by qpdf",
     [](const fs::path& path) {
         std::string bytes = FiltersAndFailures(90);
         size_t at = bytes.find("\n101 0 obj");
         bytes[at + 1] = '9'; // "901 0 obj"
         WriteFileBytes(path, bytes);
     },
     2, 80},
};

TEST(Workers, TheIndexIsTheSameBytesWithAnyNumberOfWorkers) {
    TRealProcessorsAfter restore;
    for (const TFixture& fixture : Fixtures) {
        SCOPED_TRACE(fixture.Label);
        TTempDir dir;
        fs::path big = dir / "big.pdf";
        fixture.Make(big);
        std::string first;
        for (int workers : {0, 1, 2, 6}) {
            SCOPED_TRACE(workers);
            PretendProcessors(workers + 1);
            ASSERT_EQ(RunIndex(big, fixture.First, fixture.Count), fixture.Count);
            std::string bytes = ReadFileBytes(dir / "big-idx.pdf");
            if (workers == 0) {
                first = bytes;
            } else {
                EXPECT_TRUE(bytes == first) << "differs from the index made without workers";
            }
        }
    }
}

#ifdef __linux__
// The threads of this process now.
size_t Threads() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}
#endif

TEST(Workers, NoThreadIsLeftWhenTheCallEndsWellOrBadly) {
    TRealProcessorsAfter restore;
    TRealFileCallsAfter realCalls;
    PretendProcessors(5);
    TTempDir dir;
    fs::path big = dir / "big.pdf";
    TPdfBuilder builder;
    OwnAndSharedContent(builder, 150, 20000, true);
    builder.Save(big);
    struct TCase {
        const char* Label;
        int WriteThatFails; // 0: none
        int32_t Code;       // the pages copied, or the failure's code
    };
    const TCase cases[] = {
        {"ends well", 0, 150},
        {"the first write fails", 1, QUORVIX_E_WRITE},
        {"a later write fails", 2, QUORVIX_E_WRITE},
    };
    // A call first, so that what starts a thread of its own once, on the first threads of the
    // process (the thread sanitizer's runtime), has done so before the threads are counted.
    ASSERT_EQ(RunIndex(big, 1, 150), 150);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
#ifdef __linux__
        const size_t before = Threads();
#endif
        InjectReplacementFault(TReplacementStep::Write, c.WriteThatFails);
        EXPECT_EQ(RunIndex(big, 1, 150), c.Code);
        InjectReplacementFault(TReplacementStep::Write, 0);
#ifdef __linux__
        EXPECT_EQ(Threads(), before);
#endif
    }
}

} // namespace
} // namespace quorvix::test
