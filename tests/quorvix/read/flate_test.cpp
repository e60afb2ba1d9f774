// Inflating /FlateDecode data, whole or as much as is wanted, held against what zlib takes.
#include "quorvix/read/flate.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace quorvix {
namespace {

// What a stream inflated whole gives: its data, or nothing, and whether it needed more than the
// limit.
struct TInflated {
    std::optional<std::string> Data;
    bool Exceeded = false;
};

TInflated InflatedWhole(TInflater& inflater, const std::string& raw, size_t limit) {
    TInflated result;
    std::string decoded;
    if (DecodeFlatePng(inflater, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                       TValue::Name("FlateDecode"), TValue(), 0, decoded, limit,
                       &result.Exceeded)) {
        result.Data = decoded;
    }
    return result;
}

// What zlib takes as a whole stream of at most `limit` bytes: inflated in one call into room of
// `limit` bytes, the stream must end; what follows its end is not looked at.
TInflated ZlibWhole(const std::string& raw, size_t limit) {
    TInflated result;
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::string out(limit, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&zs, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
        out.resize(zs.total_out);
        result.Data = out;
    } else {
        result.Exceeded = zs.avail_out == 0 && (status == Z_OK || status == Z_BUF_ERROR);
    }
    inflateEnd(&zs);
    return result;
}

std::string Deflated(const std::string& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

// Text that compresses as page content does, a few times; `lines` lines of it.
std::string ContentText(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += "BT /F1 " + std::to_string(9 + i % 4) + " Tf " + std::to_string(72 + i * 7 % 400) +
                " " + std::to_string(700 - i % 650) + " Td (Line " + std::to_string(i) +
                " of the text) Tj ET\n";
    }
    return text;
}

// A zlib stream of one stored block that says it holds 65,535 bytes and holds `present` of them.
std::string StoredBlockCutShort(size_t present) {
    std::string raw("\x78\x01\x01\xff\xff\x00\x00", 7);
    for (size_t i = 0; i < present; ++i) {
        raw += static_cast<char>('a' + i % 26);
    }
    return raw;
}

TEST(FlateTest, AWholeStreamInflatesAsZlibTakesIt) {
    const std::string text = ContentText(400);
    const std::string raw = Deflated(text, Z_DEFAULT_COMPRESSION);
    const std::string same(3 << 20, 'x');  // inflates far past the first guess and the kept buffer
    const size_t Plenty = size_t{8} << 20; // what the zlib of the test fills in one call
    struct TCase {
        const char* Name;
        std::string Raw;
        size_t Limit;
        std::optional<std::string> Expected;
        bool Exceeded = false;
    } cases[] = {
        {"the stream", raw, Plenty, text},
        {"bytes after its end", raw + "\r\nendstream\nendobj", Plenty, text},
        {"a second stream after it", raw + Deflated("more", 9), Plenty, text},
        {"cut before its checksum", raw.substr(0, raw.size() - 4), Plenty, std::nullopt},
        {"cut inside its checksum", raw.substr(0, raw.size() - 1), Plenty, std::nullopt},
        {"a wrong checksum", raw.substr(0, raw.size() - 1) + char(raw.back() ^ 1), Plenty,
         std::nullopt},
        {"cut in its middle", raw.substr(0, raw.size() / 2), Plenty, std::nullopt},
        {"a header zlib does not take", "\x78\x02" + raw.substr(2), Plenty, std::nullopt},
        {"raw deflate without zlib's header", raw.substr(2), Plenty, std::nullopt},
        {"nothing", "", Plenty, std::nullopt},
        {"hundreds of times its size", Deflated(same, 9), Plenty, same},
        {"exactly the limit", raw, text.size(), text},
        {"a byte past the limit", raw, text.size() - 1, std::nullopt, true},
        {"far past the limit", Deflated(same, 9), 1 << 20, std::nullopt, true},
        {"a stored block cut short within the limit", StoredBlockCutShort(500), 1000, std::nullopt},
        {"a stored block cut short past the limit", StoredBlockCutShort(2000), 1000, std::nullopt,
         true},
        {"a stored block cut short past what its size can hold", StoredBlockCutShort(3), 65535,
         std::nullopt},
    };
    TInflater inflater;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        TInflated zlib = ZlibWhole(row.Raw, row.Limit);
        TInflated ours = InflatedWhole(inflater, row.Raw, row.Limit);
        EXPECT_EQ(zlib.Data, row.Expected) << "the row, against zlib";
        EXPECT_EQ(zlib.Exceeded, row.Exceeded) << "the row, against zlib";
        EXPECT_EQ(ours.Data, row.Expected);
        EXPECT_EQ(ours.Exceeded, row.Exceeded);
    }
}

// Every cut and every flipped bit of a few streams, each inflated whole, give what zlib gives.
TEST(FlateTest, DamagedStreamsGiveWhatZlibGives) {
    std::vector<std::string> streams = {Deflated(ContentText(30), 1), Deflated(ContentText(30), 9),
                                        Deflated(std::string(5000, ' ') + "q 1 0 0 1 0 0 cm Q", 6),
                                        Deflated("BT (x) Tj ET", 0)};
    TInflater inflater;
    size_t differing = 0;
    for (const std::string& raw : streams) {
        std::vector<std::string> damaged;
        for (size_t cut = 0; cut < raw.size(); ++cut) {
            damaged.push_back(raw.substr(0, cut));
        }
        for (size_t at = 0; at < raw.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string flipped = raw;
                flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
                damaged.push_back(flipped);
            }
        }
        for (const std::string& data : damaged) {
            for (size_t limit : {size_t{600}, size_t{1} << 20}) {
                TInflated zlib = ZlibWhole(data, limit);
                TInflated ours = InflatedWhole(inflater, data, limit);
                if (zlib.Data != ours.Data || zlib.Exceeded != ours.Exceeded) {
                    if (++differing <= 5) {
                        ADD_FAILURE() << "a stream of " << data.size() << " bytes, limit " << limit
                                      << ": zlib " << zlib.Data.has_value() << zlib.Exceeded
                                      << ", ours " << ours.Data.has_value() << ours.Exceeded;
                    }
                }
            }
        }
    }
    EXPECT_EQ(differing, 0u);
}

// After a stream that grew the inflater's buffer, or one that failed, the next stream gives its
// own data and nothing of the one before.
TEST(FlateTest, TheInflaterServesStreamAfterStream) {
    const std::string big = ContentText(20000);
    const std::string small = "q 1 0 0 RG 0 0 m 10 10 l S Q";
    TInflater inflater;
    const std::vector<std::pair<std::string, std::optional<std::string>>> streams = {
        {Deflated(big, 6), big},
        {Deflated(small, 6), small},
        {Deflated(big, 6).substr(0, 1000), std::nullopt},
        {Deflated(small, 6), small},
        {Deflated("", 6), ""},
        {Deflated(big, 1), big},
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(InflatedWhole(inflater, streams[i].first, MaxInflated).Data, streams[i].second);
    }
}

// As much as is wanted of a stream that stops short or is damaged past its start: what inflates
// before that, as zlib inflates it a piece at a time.
TEST(FlateTest, AsMuchAsIsWantedOfADamagedStream) {
    const std::string text = ContentText(2000);
    const std::string raw = Deflated(text, 6);
    struct TCase {
        const char* Name;
        std::string Raw;
        size_t Wanted;
        size_t AtLeast; // of the text's first bytes
    } cases[] = {
        {"the whole stream, less wanted", raw, 1000, 1000},
        {"cut in its middle", raw.substr(0, raw.size() / 2), text.size(), text.size() / 4},
        {"cut before its checksum", raw.substr(0, raw.size() - 4), text.size(), text.size()},
    };
    TInflater inflater;
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        std::string decoded;
        ASSERT_TRUE(DecodeFlatePng(inflater, reinterpret_cast<const unsigned char*>(row.Raw.data()),
                                   row.Raw.size(), TValue::Name("FlateDecode"), TValue(),
                                   row.Wanted, decoded));
        EXPECT_GE(decoded.size(), row.AtLeast);
        EXPECT_LE(decoded.size(), row.Wanted + 1);
        EXPECT_EQ(decoded, text.substr(0, decoded.size()));
    }
}

} // namespace
} // namespace quorvix
