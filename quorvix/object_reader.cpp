#include "quorvix/object_reader.h"

#include "quorvix/object_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>
#include <set>
#include <string>
#include <utility>
#include <zlib.h>

namespace quorvix {
namespace {

bool IsPdfSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Reads a non-negative integer at `at` of `text` after white space; false when there is none.
bool ReadNumber(const unsigned char* text, size_t end, size_t& at, int64_t& value) {
    while (at < end && IsPdfSpace(text[at])) {
        ++at;
    }
    size_t start = at;
    value = 0;
    while (at < end && text[at] >= '0' && text[at] <= '9' && at - start < 15) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start && (at == end || IsPdfSpace(text[at]));
}

// How far from the end "startxref" is looked for, and how much of a cross-reference stream's
// start ("12 0 obj << ... >> stream") is read at once.
constexpr size_t TailSize = 1024;
constexpr size_t HeadSize = 8192;
constexpr size_t MaxSections = 4096;
constexpr int64_t MaxXRefData = int64_t{1} << 28;

bool StartsWith(const std::string& text, size_t at, const char* word) {
    return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

std::string ReadAt(InputSource& input, qpdf_offset_t offset, size_t length) {
    std::string bytes(length, '\0');
    input.seek(offset, SEEK_SET);
    bytes.resize(input.read(bytes.data(), length));
    return bytes;
}

// The offset after the last "startxref" near the end of the file, or -1.
qpdf_offset_t FindStartXRef(InputSource& input) {
    input.seek(0, SEEK_END);
    qpdf_offset_t end = input.tell();
    qpdf_offset_t from =
        end > static_cast<qpdf_offset_t>(TailSize) ? end - static_cast<qpdf_offset_t>(TailSize) : 0;
    std::string tail = ReadAt(input, from, static_cast<size_t>(end - from));
    size_t at = tail.rfind("startxref");
    if (at == std::string::npos) {
        return -1;
    }
    at += 9;
    int64_t offset = 0;
    const auto* text = reinterpret_cast<const unsigned char*>(tail.data());
    return ReadNumber(text, tail.size(), at, offset) && offset < end ? offset : -1;
}

} // namespace

// One zlib inflater, reset for each stream: its state and window are allocated once.
class TInflater {
public:
    TInflater() = default;
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;
    ~TInflater() {
        if (Ready) {
            inflateEnd(&Stream);
        }
    }

    // Returns the inflater ready for a new stream, or null when zlib cannot make one.
    z_stream* Begin() {
        if (Ready) {
            return inflateReset(&Stream) == Z_OK ? &Stream : nullptr;
        }
        Stream = z_stream{};
        Ready = inflateInit(&Stream) == Z_OK;
        return Ready ? &Stream : nullptr;
    }

private:
    z_stream Stream{};
    bool Ready = false;
};

namespace {

// Decodes `raw`, compressed with /FlateDecode and maybe PNG predictors of one byte a sample (as
// nearly every producer writes cross-reference and object streams), into `decoded`, which needs
// `wanted` bytes at most (0: all of it). False for any other encoding, and for data zlib does not
// take: qpdf decodes those.
bool DecodeFlatePng(TInflater& inflater, const unsigned char* raw, size_t rawSize,
                    QPDFObjectHandle filter, QPDFObjectHandle parameters, size_t wanted,
                    std::string& decoded) {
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
    if (rawSize > static_cast<size_t>(MaxXRefData)) {
        return false;
    }
    z_stream* zs = inflater.Begin();
    if (zs == nullptr) {
        return false;
    }
    std::string inflated(room, '\0');
    zs->next_in = const_cast<Bytef*>(raw);
    zs->avail_in = static_cast<uInt>(rawSize);
    size_t produced = 0;
    bool ended = false;
    for (;;) {
        zs->next_out = reinterpret_cast<Bytef*>(inflated.data() + produced);
        zs->avail_out = static_cast<uInt>(inflated.size() - produced);
        int status = inflate(zs, Z_NO_FLUSH);
        produced = inflated.size() - zs->avail_out;
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
        if ((status != Z_OK && status != Z_BUF_ERROR) || zs->avail_out != 0) {
            break; // damaged, or the data stops short
        }
        if (wanted != 0 || inflated.size() >= static_cast<size_t>(MaxXRefData)) {
            break; // as much as is wanted
        }
        inflated.resize(inflated.size() * 2);
    }
    if (wanted == 0 && !ended) {
        return false;
    }
    inflated.resize(produced);
    if (!png) {
        decoded = std::move(inflated);
        return true;
    }
    decoded.assign((produced / (rowSize + 1)) * rowSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(decoded.data());
    const auto* in = reinterpret_cast<const unsigned char*>(inflated.data());
    for (size_t row = 0; row * (rowSize + 1) + rowSize < produced; ++row) {
        const unsigned char* line = in + row * (rowSize + 1);
        unsigned char* now = out + row * rowSize;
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
                return false;
            }
            now[i] = static_cast<unsigned char>(value & 0xff);
        }
    }
    return true;
}

// One cross-reference stream: for each object number it lists, the object stream that holds
// the object, or 0 when the object lies elsewhere or is free.
struct TXRefSection {
    QPDFObjectHandle Dict;
    std::vector<std::pair<int, int>> Entries;
};

// Reads the cross-reference stream at `offset`; false when it is not one or anything about it
// is unusual (qpdf, which has read it already, knows better then).
bool ReadXRefStream(const std::shared_ptr<InputSource>& input, qpdf_offset_t offset, QPDF& scratch,
                    TInflater& inflater, TXRefSection& section) {
    std::string head = ReadAt(*input, offset, HeadSize);
    const auto* text = reinterpret_cast<const unsigned char*>(head.data());
    size_t at = 0;
    int64_t number = 0;
    int64_t generation = 0;
    if (!ReadNumber(text, head.size(), at, number) ||
        !ReadNumber(text, head.size(), at, generation)) {
        return false;
    }
    while (at < head.size() && IsPdfSpace(text[at])) {
        ++at;
    }
    if (!StartsWith(head, at, "obj")) {
        return false;
    }
    auto headInput = std::make_shared<BufferInputSource>("cross-reference stream", head);
    headInput->seek(static_cast<qpdf_offset_t>(at + 3), SEEK_SET);
    QPDFTokenizer tokenizer;
    bool empty = false;
    section.Dict = QPDFObjectHandle::parse(headInput, "cross-reference stream", tokenizer, empty,
                                           nullptr, &scratch);
    if (empty || !section.Dict.isDictionary() ||
        !section.Dict.getKey("/Type").isNameAndEquals("/XRef")) {
        return false;
    }
    QPDFTokenizer::Token keyword = tokenizer.readToken(headInput, "cross-reference stream", true);
    if (!keyword.isWord("stream")) {
        return false;
    }
    at = static_cast<size_t>(headInput->tell());
    if (StartsWith(head, at, "\r\n")) {
        at += 2;
    } else if (StartsWith(head, at, "\n")) {
        at += 1;
    } else {
        return false;
    }

    QPDFObjectHandle length = section.Dict.getKey("/Length");
    QPDFObjectHandle size = section.Dict.getKey("/Size");
    QPDFObjectHandle widths = section.Dict.getKey("/W");
    QPDFObjectHandle filter = section.Dict.getKey("/Filter");
    QPDFObjectHandle parameters = section.Dict.getKey("/DecodeParms");
    if (!length.isInteger() || length.getIntValue() < 0 || length.getIntValue() > MaxXRefData ||
        !size.isInteger() || size.getIntValue() < 0 || !widths.isArray() ||
        widths.getArrayNItems() != 3) {
        return false;
    }
    int w[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        QPDFObjectHandle width = widths.getArrayItem(i);
        if (!width.isInteger() || width.getIntValue() < 0 || width.getIntValue() > 4) {
            return false;
        }
        w[i] = static_cast<int>(width.getIntValue());
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    QPDFObjectHandle index = section.Dict.getKey("/Index");
    if (index.isNull()) {
        ranges.emplace_back(0, size.getIntValue());
    } else if (index.isArray() && index.getArrayNItems() % 2 == 0) {
        for (int i = 0; i + 1 < index.getArrayNItems(); i += 2) {
            QPDFObjectHandle first = index.getArrayItem(i);
            QPDFObjectHandle count = index.getArrayItem(i + 1);
            if (!first.isInteger() || !count.isInteger() || first.getIntValue() < 0 ||
                count.getIntValue() < 0 || first.getIntValue() + count.getIntValue() > INT32_MAX) {
                return false;
            }
            ranges.emplace_back(first.getIntValue(), count.getIntValue());
        }
    } else {
        return false;
    }

    std::string raw = ReadAt(*input, offset + static_cast<qpdf_offset_t>(at),
                             static_cast<size_t>(length.getIntValue()));
    if (raw.size() != static_cast<size_t>(length.getIntValue())) {
        return false;
    }
    size_t entrySize = static_cast<size_t>(w[0] + w[1] + w[2]);
    size_t total = 0;
    for (auto [first, count] : ranges) {
        total += static_cast<size_t>(count);
    }
    if (entrySize == 0 || total > static_cast<size_t>(MaxXRefData) / entrySize) {
        return false;
    }
    std::string decoded;
    if (!DecodeFlatePng(inflater, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                        filter, parameters, total * entrySize, decoded)) {
        // Any other encoding is decoded by qpdf.
        QPDFObjectHandle stream = scratch.newStream();
        stream.replaceStreamData(raw, filter.isNull() ? QPDFObjectHandle::newNull() : filter,
                                 parameters.isNull() ? QPDFObjectHandle::newNull() : parameters);
        std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
        decoded.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    if (total > decoded.size() / entrySize) {
        return false;
    }
    const auto* entries = reinterpret_cast<const unsigned char*>(decoded.data());
    auto field = [&entries](size_t& from, int width) {
        int64_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = value * 256 + entries[from++];
        }
        return value;
    };
    section.Entries.reserve(total);
    size_t from = 0;
    for (auto [first, count] : ranges) {
        for (int64_t i = 0; i < count; ++i) {
            int64_t type = w[0] == 0 ? 1 : field(from, w[0]);
            int64_t second = field(from, w[1]);
            field(from, w[2]);
            if (type == 2 && (second <= 0 || second > INT32_MAX)) {
                return false;
            }
            section.Entries.emplace_back(static_cast<int>(first + i),
                                         type == 2 ? static_cast<int>(second) : 0);
        }
    }
    return true;
}

} // namespace

const TObjectReader::TStream& TObjectReader::Stream(int number) {
    auto [it, added] = Streams.try_emplace(number);
    TStream& stream = it->second;
    if (!added) {
        return stream;
    }
    try {
        QPDFObjectHandle object = Source.getObject(number, 0);
        if (!object.isStream()) {
            return stream;
        }
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle n = dict.getKey("/N");
        QPDFObjectHandle first = dict.getKey("/First");
        if (!dict.getKey("/Type").isNameAndEquals("/ObjStm") || !n.isInteger() ||
            !first.isInteger() || n.getIntValue() < 0 || first.getIntValue() < 0) {
            return stream;
        }
        // Flate, as nearly every object stream is, is inflated here straight from the raw data;
        // qpdf decodes the rest, and decrypts and decodes the streams of an encrypted file.
        bool inflated = false;
        if (!Source.isEncrypted()) {
            std::shared_ptr<Buffer> raw = object.getRawStreamData();
            inflated =
                DecodeFlatePng(Inflater(), raw->getBuffer(), raw->getSize(), dict.getKey("/Filter"),
                               dict.getKey("/DecodeParms"), 0, stream.Data);
        }
        if (!inflated) {
            std::shared_ptr<Buffer> data = object.getStreamData(qpdf_dl_specialized);
            stream.Data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        }
        const auto* text = reinterpret_cast<const unsigned char*>(stream.Data.data());
        size_t size = stream.Data.size();
        int64_t firstOffset = first.getIntValue();
        if (static_cast<uint64_t>(firstOffset) > size) {
            return stream;
        }
        stream.First = static_cast<size_t>(firstOffset);
        size_t at = 0;
        stream.Offsets.reserve(static_cast<size_t>(std::min<int64_t>(n.getIntValue(), 100000)));
        for (int64_t i = 0; i < n.getIntValue(); ++i) {
            int64_t objectNumber = 0;
            int64_t offset = 0;
            if (!ReadNumber(text, stream.First, at, objectNumber) ||
                !ReadNumber(text, stream.First, at, offset) || objectNumber > INT32_MAX ||
                static_cast<uint64_t>(offset) >= size - stream.First) {
                stream.Offsets.clear();
                return stream;
            }
            stream.Offsets.emplace_back(static_cast<int>(objectNumber),
                                        static_cast<size_t>(offset));
        }
        std::sort(stream.Offsets.begin(), stream.Offsets.end());
        // A number given twice: which offset counts is qpdf's to decide.
        if (std::adjacent_find(stream.Offsets.begin(), stream.Offsets.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }) !=
            stream.Offsets.end()) {
            stream.Offsets.clear();
            return stream;
        }
        stream.Usable = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        stream = TStream{}; // left to qpdf, which reports what is wrong as it always does
    }
    return stream;
}

TObjectReader::TObjectReader(QPDF& source, std::shared_ptr<InputSource> input)
    : Source(source), Input(std::move(input)) {}

TObjectReader::~TObjectReader() = default;

TInflater& TObjectReader::Inflater() {
    if (!InflaterValue) {
        InflaterValue = std::make_unique<TInflater>();
    }
    return *InflaterValue;
}

QPDFObjectHandle TObjectReader::Catalog() {
    if (!CatalogValue.isInitialized()) {
        CatalogValue = Read(Source.getTrailer().getKey("/Root"));
    }
    return CatalogValue;
}

void TObjectReader::LearnStreams() {
    // Only a cross-reference stream (or a hybrid file's) can put objects in object streams;
    // a plain table's file is left to qpdf without reading anything.
    QPDFObjectHandle trailer = Source.getTrailer();
    if (!trailer.hasKey("/W") && !trailer.hasKey("/XRefStm")) {
        return;
    }
    if (LearnStreamsFromFile()) {
        return;
    }
    StreamOf.clear();
    // qpdf hands out a copy of its map, freed right here.
    std::map<QPDFObjGen, QPDFXRefEntry> table = Source.getXRefTable();
    // A table whose numbers run far past its entries (a damaged file) is not worth the memory:
    // qpdf reads those files alone.
    int highest = table.empty() ? 0 : table.rbegin()->first.getObj();
    if (highest > 0 && static_cast<size_t>(highest) <= 8 * table.size() + 65536) {
        StreamOf.assign(static_cast<size_t>(highest) + 1, 0);
    }
    for (const auto& [entryOg, entry] : table) {
        if (entry.getType() == 2 && entryOg.getGen() == 0 && entryOg.getObj() > 0 &&
            static_cast<size_t>(entryOg.getObj()) < StreamOf.size() &&
            entry.getObjStreamNumber() > 0) {
            StreamOf[static_cast<size_t>(entryOg.getObj())] = entry.getObjStreamNumber();
        }
    }
}

bool TObjectReader::LearnStreamsFromFile() {
    // What qpdf found at opening decides: a file it had to repair, or a hybrid one, is read
    // from its table instead.
    QPDFObjectHandle trailer = Source.getTrailer();
    if (!Input || Source.anyWarnings() || !trailer.hasKey("/W") || trailer.hasKey("/XRefStm")) {
        return false;
    }
    qpdf_offset_t position = Input->tell();
    // Decodes the streams, and holds the objects their dictionaries refer to (none of them is
    // looked at): it must outlive `sections`.
    QPDF scratch;
    std::vector<TXRefSection> sections;
    bool usable = false;
    try {
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        std::set<qpdf_offset_t> seen;
        for (qpdf_offset_t offset = FindStartXRef(*Input);
             offset >= 0 && sections.size() < MaxSections && seen.insert(offset).second;) {
            TXRefSection section;
            if (!ReadXRefStream(Input, offset, scratch, Inflater(), section)) {
                sections.clear();
                break;
            }
            QPDFObjectHandle previous = section.Dict.getKey("/Prev");
            bool more = previous.isInteger();
            offset = more ? previous.getIntValue() : -1;
            sections.push_back(std::move(section));
            if (!more) {
                usable = true;
            }
        }
    } catch (const std::bad_alloc&) {
        Input->seek(position, SEEK_SET);
        throw;
    } catch (const std::exception&) {
        usable = false;
    }
    Input->seek(position, SEEK_SET);
    if (!usable || sections.empty()) {
        return false;
    }
    // The newest section must be the one qpdf took the trailer from.
    QPDFObjectHandle newest = sections.front().Dict;
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!newest.getKey("/Size").isInteger() || !trailer.getKey("/Size").isInteger() ||
        newest.getKey("/Size").getIntValue() != trailer.getKey("/Size").getIntValue() ||
        !root.isIndirect() || newest.getKey("/Root").unparse() != root.unparse()) {
        return false;
    }
    size_t entries = 0;
    int highest = 0;
    for (const TXRefSection& section : sections) {
        entries += section.Entries.size();
        for (auto [number, stream] : section.Entries) {
            highest = std::max(highest, number);
        }
    }
    if (highest <= 0 || static_cast<size_t>(highest) > 8 * entries + 65536) {
        return false;
    }
    // The newest section that lists an object decides where it is.
    StreamOf.assign(static_cast<size_t>(highest) + 1, 0);
    std::vector<bool> decided(StreamOf.size(), false);
    for (const TXRefSection& section : sections) {
        for (auto [number, stream] : section.Entries) {
            auto slot = static_cast<size_t>(number);
            if (!decided[slot]) {
                decided[slot] = true;
                StreamOf[slot] = stream;
            }
        }
    }
    return true;
}

QPDFObjectHandle TObjectReader::Read(QPDFObjectHandle object) {
    if (!object.isIndirect()) {
        return object;
    }
    QPDFObjGen og = object.getObjGen();
    if (auto it = Parsed.find(og); it != Parsed.end()) {
        return it->second;
    }
    if (!XRefRead) {
        XRefRead = true;
        LearnStreams();
    }
    if (og.getGen() != 0 || og.getObj() <= 0 ||
        static_cast<size_t>(og.getObj()) >= StreamOf.size() ||
        StreamOf[static_cast<size_t>(og.getObj())] == 0) {
        return object;
    }
    int streamNumber = StreamOf[static_cast<size_t>(og.getObj())];
    const TStream& stream = Stream(streamNumber);
    auto offset = std::lower_bound(stream.Offsets.begin(), stream.Offsets.end(),
                                   std::pair<int, size_t>(og.getObj(), 0));
    if (!stream.Usable || offset == stream.Offsets.end() || offset->first != og.getObj()) {
        return object;
    }
    QPDFObjectHandle result = object;
    // The common syntax is read here; qpdf's parser reads the rest.
    if (ParseObject(reinterpret_cast<const unsigned char*>(stream.Data.data()), stream.Data.size(),
                    stream.First + offset->second, Source, "object " + og.unparse(' '), result)) {
        Parsed.emplace(og, result);
        return result;
    }
    try {
        auto input = std::make_shared<BufferInputSource>(
            "object stream " + std::to_string(streamNumber), stream.Data);
        input->seek(static_cast<qpdf_offset_t>(stream.First + offset->second), SEEK_SET);
        QPDFTokenizer tokenizer;
        bool empty = false;
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(input, "object " + og.unparse(' '),
                                                          tokenizer, empty, nullptr, &Source);
        if (!empty) {
            result = parsed;
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        result = object;
    }
    Parsed.emplace(og, result);
    return result;
}

} // namespace quorvix
