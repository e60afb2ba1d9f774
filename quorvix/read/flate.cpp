#include "quorvix/read/flate.h"

#include "quorvix/trace.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <libdeflate.h>
#include <string_view>

namespace quorvix {

TInflater::TInflater() = default;

TInflater::~TInflater() {
    if (Ready) {
        inflateEnd(&Stream);
    }
    libdeflate_free_decompressor(Decompressor);
}

libdeflate_decompressor* TInflater::Whole() {
    if (Decompressor == nullptr) {
        Decompressor = libdeflate_alloc_decompressor();
    }
    return Decompressor;
}

z_stream* TInflater::Begin() {
    if (Ready) {
        return inflateReset(&Stream) == Z_OK ? &Stream : nullptr;
    }
    Stream = z_stream{};
    Ready = inflateInit(&Stream) == Z_OK;
    return Ready ? &Stream : nullptr;
}

namespace {

// The largest inflating buffer kept for the next stream: one grown for a rare big stream is
// freed when that stream is done.
constexpr size_t KeptBuffer = size_t{1} << 20;

struct TBufferKeeper {
    std::string& Buffer;
    ~TBufferKeeper() {
        if (Buffer.size() > KeptBuffer) {
            std::string().swap(Buffer);
        }
    }
};

// What DecodeFlatePng needs of a stream's /Filter and /DecodeParms.
struct TFlateParameters {
    bool Flate = false; // /FlateDecode alone, with parameters DecodeFlatePng takes
    int64_t Predictor = 1;
    int64_t Columns = 1;
};

// Takes the entry `key` of a /DecodeParms dictionary, whose value is the integer `number` (null
// when it is no integer), into `taken`; false for an entry DecodeFlatePng does not take.
bool TakeParameter(TFlateParameters& taken, std::string_view key, const int64_t* number) {
    if (number == nullptr) {
        return false;
    }
    if (key == "Predictor") {
        taken.Predictor = *number;
    } else if (key == "Columns") {
        taken.Columns = *number;
    } else if ((key != "Colors" && key != "BitsPerComponent") ||
               *number != (key == "Colors" ? 1 : 8)) {
        return false;
    }
    return true;
}

TFlateParameters ParametersOf(const TValue& filterValue, const TValue& parametersValue) {
    TFlateParameters taken;
    const TValue* filter = &filterValue;
    const TValue* parameters = &parametersValue;
    if (filter->IsArray() && filter->Items().size() == 1) {
        filter = &filter->Items()[0];
    }
    if (parameters->IsArray() && parameters->Items().size() == 1) {
        parameters = &parameters->Items()[0];
    }
    if (!filter->IsName("FlateDecode")) {
        return taken;
    }
    if (parameters->IsDictionary()) {
        for (const auto& [key, value] : parameters->Dict()) {
            if (value.IsNull()) {
                continue; // as if it were not there
            }
            int64_t number = value.IsInteger() ? value.AsInteger() : 0;
            if (!TakeParameter(taken, key, value.IsInteger() ? &number : nullptr)) {
                return taken;
            }
        }
    } else if (!parameters->IsNull()) {
        return taken;
    }
    taken.Flate = true;
    return taken;
}

// Inflates `raw` into `inflated` (grown as needed, its first `produced` bytes the result) with
// `zs`: into room of `capacity` bytes, doubled while `grow` and within `limit`. Returns true when
// the stream ended; `atLimit` tells whether it stopped with the room full at `limit`.
bool InflatePiecewise(z_stream* zs, const unsigned char* raw, size_t rawSize, size_t capacity,
                      size_t limit, bool grow, std::string& inflated, size_t& produced,
                      bool& atLimit) {
    auto growTo = [&inflated](size_t size) {
        if (inflated.size() < size) {
            inflated.resize(size);
        }
    };
    growTo(capacity);
    zs->next_in = const_cast<Bytef*>(raw);
    zs->avail_in = static_cast<uInt>(rawSize);
    produced = 0;
    bool ended = false;
    for (;;) {
        zs->next_out = reinterpret_cast<Bytef*>(inflated.data() + produced);
        zs->avail_out = static_cast<uInt>(capacity - produced);
        int status = inflate(zs, Z_NO_FLUSH);
        produced = capacity - zs->avail_out;
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
        if ((status != Z_OK && status != Z_BUF_ERROR) || zs->avail_out != 0) {
            break; // damaged, or the data stops short
        }
        if (!grow || capacity >= limit) {
            break; // as much as is wanted, or allowed
        }
        capacity = std::min(capacity * 2, limit);
        growTo(capacity);
    }
    atLimit = capacity >= limit && zs->avail_out == 0;
    return ended;
}

// The most that `rawSize` bytes of deflated data inflate to: a match of 258 bytes takes two bits
// at the least.
size_t MostInflatedFrom(size_t rawSize) {
    constexpr size_t Ratio = 1032;
    return rawSize > (SIZE_MAX - Ratio) / Ratio ? SIZE_MAX : (rawSize + 1) * Ratio;
}

// Inflates all of the zlib stream `raw` with `decompressor` into `inflated` (grown as needed, its
// first `produced` bytes the result): into room of `capacity` bytes or what `inflated` already
// has, grown fourfold while the stream needs more, up to `limit`. True when the stream ended
// within it.
bool InflateWhole(libdeflate_decompressor* decompressor, const unsigned char* raw, size_t rawSize,
                  size_t capacity, size_t limit, std::string& inflated, size_t& produced) {
    capacity = std::min(std::max(capacity, inflated.size()), limit);
    for (;;) {
        if (inflated.size() < capacity) {
            inflated.resize(capacity);
        }
        size_t used = 0; // what follows the stream's end is not looked at, as zlib does not
        libdeflate_result result = libdeflate_zlib_decompress_ex(
            decompressor, raw, rawSize, inflated.data(), capacity, &used, &produced);
        if (result == LIBDEFLATE_SUCCESS) {
            return true;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= limit) {
            return false;
        }
        capacity = capacity > limit / 4 ? limit : capacity * 4;
    }
}

// Inflates all of the stream `raw` into `inflated` (its first `produced` bytes the result): with
// libdeflate, which needs room for all of it at once, from `room` up to `limit` or what `raw` can
// inflate to. A stream that does not end there (damaged, cut off or too big) is told by zlib, a
// piece at a time, as before: whether it fills `limit` (`atLimit`) is what zlib makes of it, and
// libdeflate sees less of a cut stream (not its last four bytes) and asks for the room of a
// stored block before it looks for its data. True when the stream ended.
bool InflateAll(TInflater& inflater, const unsigned char* raw, size_t rawSize, size_t room,
                size_t limit, std::string& inflated, size_t& produced, bool& atLimit) {
    libdeflate_decompressor* decompressor = inflater.Whole();
    if (decompressor != nullptr &&
        InflateWhole(decompressor, raw, rawSize, room, std::min(limit, MostInflatedFrom(rawSize)),
                     inflated, produced)) {
        return true;
    }
    QUORVIX_COVERAGE("a stream that does not inflate whole told by zlib");
    z_stream* zs = inflater.Begin();
    if (zs == nullptr) {
        return false;
    }
    return InflatePiecewise(zs, raw, rawSize, std::min(room, limit), limit, true, inflated,
                            produced, atLimit);
}

// PNG's Paeth predictor: of `left`, `up` and `corner`, the one nearest to left + up - corner.
int Paeth(int left, int up, int corner) {
    int guess = left + up - corner;
    int toLeft = std::abs(guess - left);
    int toUp = std::abs(guess - up);
    int toCorner = std::abs(guess - corner);
    return toLeft <= toUp && toLeft <= toCorner ? left : toUp <= toCorner ? up : corner;
}

// Undoes the PNG predictors of the rows in the first `size` bytes of `in`, each a predictor byte
// and `rowSize` bytes, into `decoded` (a row cut off is left out); false for an unknown predictor.
bool UndoPngPredictors(const unsigned char* in, size_t size, size_t rowSize, std::string& decoded) {
    decoded.assign((size / (rowSize + 1)) * rowSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(decoded.data());
    for (size_t row = 0; row * (rowSize + 1) + rowSize < size; ++row) {
        const unsigned char* line = in + row * (rowSize + 1) + 1;
        unsigned char* now = out + row * rowSize;
        const unsigned char* above = row > 0 ? now - rowSize : nullptr;
        auto left = [&](size_t i) { return i > 0 ? int{now[i - 1]} : 0; };
        auto up = [&](size_t i) { return above != nullptr ? int{above[i]} : 0; };
        auto corner = [&](size_t i) { return i > 0 && above != nullptr ? int{above[i - 1]} : 0; };
        auto undo = [&](auto prediction) {
            for (size_t i = 0; i < rowSize; ++i) {
                now[i] = static_cast<unsigned char>((line[i] + prediction(i)) & 0xff);
            }
        };
        switch (line[-1]) {
        case 0:
            undo([](size_t) { return 0; });
            break;
        case 1:
            QUORVIX_COVERAGE("png row sub");
            undo(left);
            break;
        case 2:
            undo(up);
            break;
        case 3:
            QUORVIX_COVERAGE("png row average");
            undo([&](size_t i) { return (left(i) + up(i)) / 2; });
            break;
        case 4:
            QUORVIX_COVERAGE("png row paeth");
            undo([&](size_t i) { return Paeth(left(i), up(i), corner(i)); });
            break;
        default:
            return false;
        }
    }
    return true;
}

bool DecodeWith(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                const TFlateParameters& parameters, size_t wanted, std::string& decoded,
                size_t limit, bool* exceeded) {
    if (!parameters.Flate) {
        return false;
    }
    int64_t predictor = parameters.Predictor;
    int64_t columns = parameters.Columns;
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
    // Inflated into the inflater's buffer, kept from stream to stream; the result gets a string
    // of its own size: a cache of many decoded streams holds no room they do not use.
    std::string& inflated = inflater.Buffer();
    TBufferKeeper keeper{inflated};
    size_t produced = 0;
    bool atLimit = false;
    if (wanted == 0) {
        if (!InflateAll(inflater, raw, rawSize, room, limit, inflated, produced, atLimit)) {
            if (exceeded != nullptr && atLimit) {
                *exceeded = true;
            }
            return false;
        }
    } else {
        z_stream* zs = inflater.Begin();
        if (zs == nullptr) {
            return false;
        }
        // Never more than `limit`, also where the first guess of the room is more.
        InflatePiecewise(zs, raw, rawSize, std::min(room, limit), limit, false, inflated, produced,
                         atLimit);
    }
    if (!png) {
        decoded.assign(inflated, 0, produced);
        return true;
    }
    return UndoPngPredictors(reinterpret_cast<const unsigned char*>(inflated.data()), produced,
                             rowSize, decoded);
}

} // namespace

bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    const TValue& filter, const TValue& parameters, size_t wanted,
                    std::string& decoded, size_t limit, bool* exceeded) {
    return DecodeWith(inflater, raw, rawSize, ParametersOf(filter, parameters), wanted, decoded,
                      limit, exceeded);
}

} // namespace quorvix
