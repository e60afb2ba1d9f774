// Reading content streams for the names they use: what counts as a name, what is skipped, and
// what a content stream may cost.
#include "quorvix/index/content_scanner.h"
#include "quorvix/index/copier.h"
#include "quorvix/index/resources.h"
#include "quorvix/index/scan_ahead.h"
#include "quorvix/pdf/writer.h"
#include "quorvix/qpdf/qpdf_document.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace quorvix::test {
namespace {

TContentUse Scan(const std::string& content) {
    TContentScanner scanner;
    scanner.Scan(content);
    return scanner.Use();
}

TEST(ContentScan, NamesAndSavesAsTheContentHasThem) {
    struct TCase {
        const char* Name;
        std::string Content;
        bool Known;
        std::set<std::string> Names;
        int UnclosedSaves;
        int UnmatchedRestores;
    };
    const TCase cases[] = {
        {"operands of the operators",
         "q /F1 12 Tf /Im0 Do /GS1 gs /CS0 cs /P1 scn /Sh0 sh Q",
         true,
         {"/F1", "/Im0", "/GS1", "/CS0", "/P1", "/Sh0"},
         0,
         0},
        {"marked content",
         "/OC /MC0 BDC /Span << /MCID 3 /ActualText (x) >> BDC EMC EMC",
         true,
         {"/OC", "/MC0", "/Span", "/MCID", "/ActualText"},
         0,
         0},
        {"names in strings are text",
         "BT (/NotAFont) Tj (a\\) /Still \\(text) Tj ET",
         true,
         {},
         0,
         0},
        {"nested strings", "(a (b /In) c) Tj /F2 Tf", true, {"/F2"}, 0, 0},
        {"hex strings", "<2F46 31> Tj /F3 Tf", true, {"/F3"}, 0, 0},
        {"comments", "% /Hidden q\n/F4 Tf %q\r/F5 Tf", true, {"/F4", "/F5"}, 0, 0},
        {"names end at delimiters",
         "/A/B[/C]<</D(x)>>/E%\n",
         true,
         {"/A", "/B", "/C", "/D", "/E"},
         0,
         0},
        {"escaped characters in names", "/F#231 Tf /A#20B Do", true, {"/F#1", "/A B"}, 0, 0},
        {"the empty name", "/ 1 Tf", true, {"/"}, 0, 0},
        {"a vertical tab is a regular character", "/F1\v2 Tf q\vQ", true, {"/F1\v2"}, 0, 0},
        {"inline image data is skipped",
         "BI /W 8 /H 1 /CS /G /BPC 8 ID \x01/Fake q(\x02\xff EI Q",
         true,
         {"/W", "/H", "/CS", "/G", "/BPC"},
         0,
         1},
        // Where the data ends depends on the named colour space's components, and poppler ends
        // the image at an EI glued to Q, MuPDF not.
        {"inline image of a colour space from the resources",
         "BI /W 2 /H 1 /CS /CS1 /BPC 8 ID \x01/Fake q(\x02\xff"
         "EIQ EI Q",
         false,
         {},
         0,
         0},
        {"inline image at the end", "BI /W 1 ID x EI", true, {"/W"}, 0, 0},
        // The renderers read an image's rows whole, EI or not among their bytes, then look for EI.
        {"an EI within the rows of an image",
         "BI /W 10 /H 1 /BPC 8 /CS /G ID A EI (AAAAAA EI /Im1 Do % )\n",
         true,
         {"/W", "/H", "/BPC", "/CS", "/G", "/Im1"},
         0,
         0},
        {"an EI within the rows of a mask",
         "BI /IM true /W 16 /H 2 ID \x00EI\x00EI EI /F1 Tf",
         true,
         {"/IM", "/W", "/H", "/F1"},
         0,
         0},
        {"an image of an indexed colour space with more entries",
         "BI /W 2 /H 1 /CS [/I /RGB 1 <000000FFFFFF>] /BPC 8 /DP << /K -1 >> /D [1 0] ID "
         "EI EI /F1 Tf",
         true,
         {"/W", "/H", "/CS", "/I", "/RGB", "/BPC", "/DP", "/K", "/D", "/F1"},
         0,
         0},
        {"an EI before a name ends the image for both",
         "BI /W 1 /H 1 /CS /G /BPC 8 ID AEI/F1 Tf",
         true,
         {"/W", "/H", "/CS", "/G", "/BPC", "/F1"},
         0,
         0},
        {"an EI glued to the next operator",
         "BI /W 1 /H 1 /CS /G /BPC 8 ID A EIQ /F1 Tf",
         false,
         {},
         0,
         0},
        // After ID and CR, poppler takes an LF for data, MuPDF for white space.
        {"CR LF after ID, an EI where one renderer's data ends",
         "BI /W 2 /H 1 /CS /G /BPC 8 ID\r\nAEI EI /F1 Tf",
         false,
         {},
         0,
         0},
        {"CR LF after ID, the EI past both",
         "BI /W 2 /H 1 /CS /G /BPC 8 ID\r\nAB EI /F1 Tf",
         true,
         {"/W", "/H", "/CS", "/G", "/BPC", "/F1"},
         0,
         0},
        {"ASCIIHex data, read to its >",
         "BI /W 4 /H 1 /CS /G /BPC 8 /F /AHx ID 41 45 49 20>EI /F1 Tf",
         true,
         {"/W", "/H", "/CS", "/G", "/BPC", "/F", "/AHx", "/F1"},
         0,
         0},
        {"ASCIIHex data with an EI in it",
         "BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 4EI 1> EI /F1 Tf",
         false,
         {},
         0,
         0},
        {"ASCII85 data, read to its ~>",
         "BI /W 1 /H 1 /CS /G /BPC 8 /F [/A85] ID 5l~>\nEI Q",
         true,
         {"/W", "/H", "/CS", "/G", "/BPC", "/F", "/A85"},
         0,
         1},
        {"data of a filter only decoding ends",
         "BI /W 1 /H 1 /CS /G /BPC 8 /F /Fl ID xx EI /F1 Tf",
         false,
         {},
         0,
         0},
        {"data of a filter, nothing after it",
         "BI /W 1 /H 1 /F /DCT ID \xff\xd8 EI \n",
         true,
         {"/W", "/H", "/F", "/DCT"},
         0,
         0},
        {"a key given twice",
         "BI /W 1 /Width 2 /H 1 /CS /G /BPC 8 ID A EI /F1 Tf",
         false,
         {},
         0,
         0},
        {"a real width", "BI /W 1.0 /H 1 /CS /G /BPC 8 ID A EI /F1 Tf", false, {}, 0, 0},
        // poppler and MuPDF read on after a bare ID as after any operator.
        {"a bare ID", "ID /Im1 Do EI", true, {"/Im1"}, 0, 0},
        {"a bare ID before a delimiter", "ID/Im1 Do", false, {}, 0, 0},
        {"saves and restores", "q q Q q 1 0 0 1 0 0 cm", true, {}, 2, 0},
        {"restores first", "Q Q q", true, {}, 1, 2},
        {"words that only start like q", "qq Qx 1q q1", true, {}, 0, 0},
        {"q before a delimiter", "q[1 2]0 d q/GS0 gs", true, {"/GS0"}, 2, 0},
        {"an unclosed string", "/F1 Tf (never closed", false, {}, 0, 0},
        {"an unclosed hex string", "/F1 Tf <2F41", false, {}, 0, 0},
        {"a broken hex string", "<2F /G1> Tj", false, {}, 0, 0},
        {"an inline image without its end", "BI /W 1 ID xyz", false, {}, 0, 0},
        {"ID at the very end", "BI /W 1 ID", false, {}, 0, 0},
        {"a bad escape in a name", "/F#G1 Tf", false, {}, 0, 0},
        {"a null byte in a name", "/F#00 Tf", false, {}, 0, 0},
        {"nothing at all", "", true, {}, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TContentUse use = Scan(c.Content);
        EXPECT_EQ(use.Known, c.Known);
        if (c.Known) {
            EXPECT_EQ(use.Names, c.Names);
            EXPECT_EQ(use.UnclosedSaves, c.UnclosedSaves);
            EXPECT_EQ(use.UnmatchedRestores, c.UnmatchedRestores);
        }
        // A content may end anywhere in a token: each beginning of this one, in a buffer of just
        // its length (the asan build tells a read past it), is scanned to its end, and every
        // name it has is the start of one of the whole content's.
        for (size_t length = 0; length < c.Content.size(); ++length) {
            SCOPED_TRACE(length);
            std::vector<char> start(c.Content.begin(),
                                    c.Content.begin() + static_cast<std::ptrdiff_t>(length));
            TContentScanner scanner;
            scanner.Scan(std::string_view(start.data(), start.size()));
            EXPECT_EQ(scanner.Scanned(), length);
            TContentUse part = scanner.Use();
            for (const std::string& name :
                 c.Known&& part.Known ? part.Names : std::set<std::string>()) {
                EXPECT_TRUE(std::any_of(c.Names.begin(), c.Names.end(),
                                        [&](const std::string& whole) {
                                            return whole.compare(0, name.size(), name) == 0;
                                        }))
                    << name;
            }
        }
    }
}

TEST(ContentScan, StreamsReadInTurnPairTheirSavesAndRestores) {
    struct TCase {
        const char* First;
        const char* Second;
        int UnclosedSaves;
    };
    const TCase cases[] = {
        {"q q", "Q", 1}, {"q", "Q Q", 0}, {"Q", "q", 1}, {"q q", "Q Q q", 1}, {"", "", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.First) + " | " + c.Second);
        TContentUse use = Scan(c.First);
        AppendUse(use, Scan(c.Second));
        ASSERT_TRUE(use.Known);
        EXPECT_EQ(use.UnclosedSaves, c.UnclosedSaves);
        EXPECT_EQ(use.UnclosedSaves, Scan(std::string(c.First) + "\n" + c.Second).UnclosedSaves);
    }
    TContentUse use = Scan("/F1 Tf");
    AppendUse(use, Scan("(open"));
    EXPECT_FALSE(use.Known);
}

TEST(ContentScan, ALimitStopsTheScan) {
    const std::string data = "/F1 Tf /F2 Tf";
    TContentScanner scanner(12);
    scanner.Scan(data);
    EXPECT_FALSE(scanner.Use().Known);
    EXPECT_EQ(scanner.Scanned(), 0u);
    // The same bytes within a limit of their length are known.
    TContentScanner roomy(13);
    roomy.Scan(data);
    EXPECT_TRUE(roomy.Use().Known);
    EXPECT_EQ(roomy.Scanned(), 13u);
    // A scanner scans one stream.
    EXPECT_THROW(roomy.Scan(data), std::logic_error);
}

// The budgets of the tests below, small enough that scanning up to them takes little time, and
// the pieces in which their streams are deflated.
constexpr uint64_t Piece = uint64_t{32} << 10;
constexpr TScanBudgets SmallBudgets{uint64_t{512} << 10, uint64_t{2} << 20};

// Provides `total` bytes of drawing operators, deflated a piece at a time as they are asked for,
// and counts how many of them it has handed over (and how often it was asked).
class TBombData : public QPDFObjectHandle::StreamDataProvider {
public:
    explicit TBombData(uint64_t total) : Total(total) {}

    void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
        ++Calls;
        std::string piece;
        while (piece.size() < Piece) {
            piece += "0 0 m 1 1 l S\n";
        }
        z_stream z{};
        ASSERT_EQ(deflateInit(&z, 1), Z_OK);
        unsigned char out[1 << 16];
        for (uint64_t given = 0; given < Total;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), Total - given));
            given += n;
            z.next_in = reinterpret_cast<Bytef*>(piece.data());
            z.avail_in = static_cast<uInt>(n);
            int flush = given < Total ? Z_SYNC_FLUSH : Z_FINISH; // a piece is handed whole
            do {
                z.next_out = out;
                z.avail_out = sizeof(out);
                deflate(&z, flush);
                size_t produced = sizeof(out) - z.avail_out;
                if (produced > 0) {
                    try {
                        pipeline->write(out, produced);
                    } catch (...) {
                        deflateEnd(&z);
                        throw;
                    }
                }
            } while (z.avail_out == 0);
            Handed = given;
        }
        deflateEnd(&z);
        pipeline->finish();
    }

    uint64_t Total;
    uint64_t Handed = 0;
    int Calls = 0;
};

QPDFObjectHandle BombStream(QPDF& pdf, const std::shared_ptr<TBombData>& data) {
    QPDFObjectHandle stream = pdf.newStream();
    stream.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    return stream;
}

TRef RefOf(QPDFObjectHandle object) {
    return TRef{object.getObjectID(), object.getGeneration()};
}

// Streams made in `Pdf`, read through qpdf, and a pruner that copies into memory.
struct TPrunerBench {
    explicit TPrunerBench(TScanBudgets budgets = {}) : Pruner(Document, Copier, budgets) {}

    QPDF& MakePdf() {
        Pdf.emptyPDF();
        return Pdf;
    }

    QPDF Pdf;
    TQpdfDocument Document{MakePdf()};
    TStringSink Sink;
    TPdfWriter Writer{Sink, "1.7"};
    TCopier Copier{Document, Writer};
    TResourcePruner Pruner;
};

TEST(ContentScan, AStreamThatInflatesToAGigabyteIsNotReadWhole) {
    TPrunerBench bench(SmallBudgets);
    auto data = std::make_shared<TBombData>(uint64_t{1} << 30);
    QPDFObjectHandle stream = BombStream(bench.Pdf, data);

    TContentUse use = ScanStream(bench.Document, RefOf(stream), SmallBudgets.Stream);
    EXPECT_FALSE(use.Known);
    // Decoding stopped within a piece of the limit, far short of the gigabyte.
    EXPECT_LE(data->Handed, SmallBudgets.Stream + 2 * Piece);

    // The resources of a page drawn with it are kept whole.
    TValue resources = FromQpdf(
        QPDFObjectHandle::parse("<< /Font << /F1 << /Type /Font >> /F2 << /Type /Font >> >> "
                                "/ProcSet [ /PDF ] >>"));
    TContentUse pageUse = bench.Pruner.ContentUse({RefOf(stream)});
    EXPECT_FALSE(pageUse.Known);
    EXPECT_EQ(bench.Pruner.PageResources(resources, pageUse), resources);
}

TEST(ContentScan, AllScanningTogetherIsBounded) {
    TPrunerBench bench(SmallBudgets);
    uint64_t each = SmallBudgets.Stream - Piece; // each one within the stream budget
    std::vector<std::shared_ptr<TBombData>> data;
    int known = 0;
    for (uint64_t all = 0; all < 2 * SmallBudgets.Content; all += each) {
        data.push_back(std::make_shared<TBombData>(each));
        known += bench.Pruner.ContentUse({RefOf(BombStream(bench.Pdf, data.back()))}).Known ? 1 : 0;
    }
    uint64_t handed = 0;
    for (const auto& one : data) {
        handed += one->Handed;
    }
    EXPECT_GT(known, 0);
    EXPECT_LT(known, static_cast<int>(data.size()));
    EXPECT_LE(handed, SmallBudgets.Content + 2 * Piece);
}

TEST(ContentScan, AStreamSharedByPagesAndFormsIsReadOnce) {
    TPrunerBench bench;
    auto data = std::make_shared<TBombData>(1000);
    QPDFObjectHandle shared = BombStream(bench.Pdf, data);
    QPDFObjectHandle own = bench.Pdf.newStream(std::string("q /F1 Tf"));
    for (int page = 0; page < 5; ++page) {
        TContentUse use = bench.Pruner.ContentUse({RefOf(own), RefOf(shared)});
        EXPECT_TRUE(use.Known);
        EXPECT_EQ(use.Names, std::set<std::string>{"/F1"});
        EXPECT_EQ(use.UnclosedSaves, 1);
    }
    EXPECT_EQ(data->Calls, 1);
}

// A content stream naming /F`name` with a save left open, `size` bytes decoded, stored under
// `filter` (/FlateDecode or /ASCIIHexDecode).
QPDFObjectHandle SizedStream(QPDF& pdf, int name, size_t size, const std::string& filter) {
    std::string content = "/F" + std::to_string(name) + " 1 Tf q\n";
    while (content.size() < size) {
        content += "0 0 m " + std::to_string(content.size() % 977) + " 1 l S\n";
    }
    std::string stored;
    if (filter == "/FlateDecode") {
        uLongf length = compressBound(static_cast<uLong>(content.size()));
        stored.resize(length);
        EXPECT_EQ(compress(reinterpret_cast<Bytef*>(stored.data()), &length,
                           reinterpret_cast<const Bytef*>(content.data()),
                           static_cast<uLong>(content.size())),
                  Z_OK);
        stored.resize(length);
    } else {
        for (char c : content) {
            const auto byte = static_cast<unsigned char>(c);
            stored += "0123456789ABCDEF"[byte >> 4];
            stored += "0123456789ABCDEF"[byte & 15];
        }
        stored += '>';
    }
    QPDFObjectHandle stream = pdf.newStream();
    stream.replaceStreamData(stored, QPDFObjectHandle::newName(filter),
                             QPDFObjectHandle::newNull());
    return stream;
}

// A content stream of `bytes` decoded under `filter`, for the table of a scan made ahead.
struct TStreamCase {
    size_t Bytes;
    const char* Filter;
};

// What the pruner finds each page of `pages` (by the indices of the streams they draw) to use,
// scanning in turn (no workers) or with the streams scanned ahead on `workers` threads, listed
// in the pages' order.
std::vector<std::string> UsesOfPages(const std::vector<TStreamCase>& streamCases,
                                     const std::vector<std::vector<int>>& pages, int workers) {
    TPrunerBench bench(SmallBudgets);
    std::vector<TRef> streams;
    for (size_t i = 0; i < streamCases.size(); ++i) {
        streams.push_back(RefOf(SizedStream(bench.Pdf, static_cast<int>(i), streamCases[i].Bytes,
                                            streamCases[i].Filter)));
    }
    std::vector<TRef> listed;
    for (const auto& page : pages) {
        for (int stream : page) {
            listed.push_back(streams[static_cast<size_t>(stream)]);
        }
    }
    TWorkerPool pool(workers);
    std::optional<TScanAhead> ahead;
    if (workers > 0) {
        ahead.emplace(bench.Document, pool, listed, SmallBudgets.Stream);
        bench.Pruner.ScanAhead(&*ahead);
    }
    std::vector<std::string> uses;
    for (const auto& page : pages) {
        std::vector<TRef> drawn;
        for (int stream : page) {
            drawn.push_back(streams[static_cast<size_t>(stream)]);
        }
        TContentUse use = bench.Pruner.ContentUse(drawn);
        std::string text = use.Known ? "known" : "unknown";
        for (const std::string& name : use.Names) {
            text += " " + name;
        }
        uses.push_back(text + " saves " + std::to_string(use.UnclosedSaves));
    }
    bench.Pruner.ScanAhead(nullptr);
    return uses;
}

TEST(ContentScan, ScansMadeAheadOnWorkersGiveWhatScanningInTurnGives) {
    // Decoded sizes in KiB, against budgets of 512 KiB a stream and 2 MiB in all: a stream past
    // its budget, streams that fit what is left of the whole and streams that do not.
    std::vector<TStreamCase> streamCases = {
        {100, "/FlateDecode"}, {600, "/FlateDecode"},    {300, "/FlateDecode"},
        {450, "/FlateDecode"}, {200, "/ASCIIHexDecode"}, {400, "/FlateDecode"},
        {350, "/FlateDecode"}, {500, "/FlateDecode"},    {100, "/FlateDecode"},
        {60, "/FlateDecode"},  {20, "/FlateDecode"},
    };
    for (TStreamCase& stream : streamCases) {
        stream.Bytes <<= 10;
    }
    // The pages, by the streams they draw: one past its budget ends its page's scan, one is
    // asked for before those listed ahead of it, one twice.
    const std::vector<std::vector<int>> pages = {{0},    {1, 2}, {2}, {3, 3}, {5}, {4},
                                                 {6, 7}, {8},    {9}, {0},    {10}};
    const std::vector<std::string> inTurn = UsesOfPages(streamCases, pages, 0);
    // The budget ran out on the way: the last pages are unknown, the first known.
    EXPECT_EQ(inTurn.front(), "known /F0 saves 1");
    EXPECT_EQ(inTurn[1], "unknown saves 0");
    EXPECT_EQ(inTurn.back(), "unknown saves 0");
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(UsesOfPages(streamCases, pages, workers), inTurn);
    }
}

TEST(ContentScan, ShortStreamsScannedAheadTogetherGiveWhatScanningInTurnGives) {
    // Many short streams, as one-line pages have, which workers take many at a time: every page
    // draws its own, every third also one listed far ahead of it (in a later batch), every
    // fifth one taken before; every seventh stream is decoded by the caller (ASCIIHex).
    std::vector<TStreamCase> streamCases;
    for (size_t i = 0; i < 400; ++i) {
        streamCases.push_back(
            {40 + (i * 37) % 900, i % 7 == 3 ? "/ASCIIHexDecode" : "/FlateDecode"});
    }
    std::vector<std::vector<int>> pages;
    for (int page = 0; page < 300; ++page) {
        std::vector<int> drawn = {page};
        if (page % 3 == 0) {
            drawn.push_back(page + 100);
        }
        if (page % 5 == 4) {
            drawn.push_back(page - 4);
        }
        pages.push_back(drawn);
    }
    const std::vector<std::string> inTurn = UsesOfPages(streamCases, pages, 0);
    EXPECT_EQ(inTurn.front(), "known /F0 /F100 saves 2");
    for (int workers : {1, 2, 6}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(UsesOfPages(streamCases, pages, workers), inTurn);
    }
}

} // namespace
} // namespace quorvix::test
