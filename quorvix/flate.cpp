/*
 * Inflates a /FlateDecode stream and undoes PNG row prediction where its parameters ask for it.
 * The filter and parameters are checked first, and a shape not handled here gives false before
 * anything is inflated. The data then goes into the inflater's own buffer, which is reused between
 * calls, and from there either straight into the result or through the row filters. A `wanted` of
 * 0 asks for the whole stream, which must end properly; any other value asks for a beginning only,
 * and what was inflated before damage or an early end still counts.
 */
#include "quorvix/flate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace quorvix {
namespace {

// The largest inflating buffer kept for the next stream: one grown for a rare big stream is
// freed when that stream is done.
constexpr size_t KeptBuffer = size_t{4} << 20;

// Works from its destructor, so early returns and exceptions release a big buffer too. Swapping
// with an empty string gives the memory back, where clear() could keep the capacity.
struct TBufferKeeper {
    std::string& Buffer;
    ~TBufferKeeper() {
        if (Buffer.size() > KeptBuffer) {
            std::string().swap(Buffer);
        }
    }
};

} // namespace

bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    QPDFObjectHandle filter, QPDFObjectHandle parameters, size_t wanted,
                    std::string& decoded, size_t limit, bool* exceeded) {
    if (filter.isArray() && filter.getArrayNItems() == 1) {
        filter = filter.getArrayItem(0);
    }
    if (parameters.isArray() && parameters.getArrayNItems() == 1) {
        parameters = parameters.getArrayItem(0);
    }
    if (!filter.isNameAndEquals("/FlateDecode")) {
        return false;
    }
    int64_t predictor = 1;
    int64_t columns = 1;
    if (parameters.isDictionary()) {
        // One colour of 8 bits is the only layout let through, so a column is exactly one byte and
        // the row arithmetic below can use the column count as a byte count.
        for (auto& [key, value] : parameters.ditems()) {
            if (!value.isInteger()) {
                return false;
            }
            int64_t number = value.getIntValue();
            if (key == "/Predictor") {
                predictor = number;
            } else if (key == "/Columns") {
                columns = number;
            } else if ((key != "/Colors" && key != "/BitsPerComponent") ||
                       number != (key == "/Colors" ? 1 : 8)) {
                return false;
            }
        }
    } else if (!parameters.isNull()) {
        return false;
    }
    // The values 10 to 15 are treated alike, because each PNG row names its own filter in its
    // first byte.
    bool png = predictor >= 10 && predictor <= 15;
    if ((!png && predictor != 1) || columns < 1 || columns > 64) {
        return false;
    }
    auto rowSize = static_cast<size_t>(columns);
    // With `wanted`, room for that and a little more (data past it is not looked at); without,
    // the whole stream, which must end.
    size_t room = wanted == 0 ? std::max<size_t>(4096, rawSize * 4)
                  : png       ? (wanted / rowSize + 2) * (rowSize + 1)
                              : wanted + 1;
    if (rawSize > MaxInflated) {
        return false;
    }
    z_stream* zs = inflater.Begin();
    if (zs == nullptr) {
        return false;
    }
    // Inflated into the inflater's buffer, kept from stream to stream; the result gets a string
    // of its own size: a cache of many decoded streams holds no room they do not use.
    std::string& inflated = inflater.Buffer();
    TBufferKeeper keeper{inflated};
    size_t capacity = room;
    // Only ever grows, so bytes of an earlier stream may lie beyond `produced` and must not be
    // read as data.
    auto growTo = [&inflated](size_t size) {
        if (inflated.size() < size) {
            inflated.resize(size);
        }
    };
    growTo(capacity);
    zs->next_in = const_cast<Bytef*>(raw);
    zs->avail_in = static_cast<uInt>(rawSize);
    size_t produced = 0;
    bool ended = false;
    for (;;) {
        // Worked out anew on each pass, since growing the buffer may have moved it.
        zs->next_out = reinterpret_cast<Bytef*>(inflated.data() + produced);
        zs->avail_out = static_cast<uInt>(capacity - produced);
        int status = inflate(zs, Z_NO_FLUSH);
        produced = capacity - zs->avail_out;
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_BUF_ERROR only means that no progress was possible. With the output full, more room
        // may help; with room left, the input has run out.
        if ((status != Z_OK && status != Z_BUF_ERROR) || zs->avail_out != 0) {
            break; // damaged, or the data stops short
        }
        if (wanted != 0 || capacity >= limit) {
            break; // as much as is wanted, or allowed
        }
        capacity = std::min(capacity * 2, limit);
        growTo(capacity);
    }
    if (wanted == 0 && !ended) {
        // Tells the caller that the limit with a full buffer stopped the stream, as opposed to
        // input that ran short.
        if (exceeded != nullptr && capacity >= limit && zs->avail_out == 0) {
            *exceeded = true;
        }
        return false;
    }
    if (!png) {
        decoded.assign(inflated, 0, produced);
        return true;
    }
    // An incomplete last row is dropped. With 4 columns and 23 bytes produced, 23 / 5 gives 4 rows
    // and 16 decoded bytes, and the loop stops at the same row because 4 * 5 + 4 is not below 23.
    decoded.assign((produced / (rowSize + 1)) * rowSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(decoded.data());
    const auto* in = reinterpret_cast<const unsigned char*>(inflated.data());
    for (size_t row = 0; row * (rowSize + 1) + rowSize < produced; ++row) {
        const unsigned char* line = in + row * (rowSize + 1);
        unsigned char* now = out + row * rowSize;
        // The neighbours come from the decoded output, not the inflated input, so rows and bytes
        // must be handled in order. Neighbours outside the image count as 0.
        const unsigned char* above = row > 0 ? now - rowSize : nullptr;
        for (size_t i = 0; i < rowSize; ++i) {
            int left = i > 0 ? now[i - 1] : 0;
            int up = above != nullptr ? above[i] : 0;
            int corner = i > 0 && above != nullptr ? above[i - 1] : 0;
            int value = line[1 + i];
            switch (line[0]) {
            case 0:
                break;
            case 1:
                value += left;
                break;
            case 2:
                value += up;
                break;
            case 3:
                value += (left + up) / 2;
                break;
            case 4: {
                // The neighbour closest to left + up - corner is added, ties going to left, then
                // up. Left 10, up 20 and corner 12 give 18, at distances 8, 2 and 6, so up is
                // taken.
                int guess = left + up - corner;
                int toLeft = std::abs(guess - left);
                int toUp = std::abs(guess - up);
                int toCorner = std::abs(guess - corner);
                value += toLeft <= toUp && toLeft <= toCorner ? left
                         : toUp <= toCorner                   ? up
                                                              : corner;
                break;
            }
            default:
                // Rows before this one are already in `decoded`, so its content means nothing when
                // the result is false.
                return false;
            }
            // Sums wrap at 256: 200 + 100 is stored as 44.
            now[i] = static_cast<unsigned char>(value & 0xff);
        }
    }
    return true;
}

} // namespace quorvix
