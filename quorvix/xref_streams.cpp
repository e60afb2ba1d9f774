/*
 * Maps object numbers to the object streams that hold them, by reading the file's cross-reference
 * streams a second time beside qpdf. ReadObjectStreamMap starts at the last "startxref", follows
 * /Prev from the newest section to the oldest, checks the newest against qpdf's trailer and then
 * merges them, the newest entry winning. ReadXRefStream parses and decodes one section. Anything
 * unexpected makes the result false rather than a partial map. The input is shared with the
 * caller, so its position is put back after reading.
 */
#include "quorvix/xref_streams.h"

#include "quorvix/pdf_syntax.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <set>
#include <string>
#include <utility>

namespace quorvix {
namespace {

// How far from the end "startxref" is looked for, and how much of a cross-reference stream's
// start ("12 0 obj << ... >> stream") is read at once.
constexpr size_t TailSize = 1024;
constexpr size_t HeadSize = 8192;
// A chain that still has a /Prev after this many sections is given up, and the map is refused.
constexpr size_t MaxSections = 4096;
// Bounds both the encoded /Length and the decoded size, as memory for either is claimed on the
// word of the file.
constexpr int64_t MaxXRefData = int64_t{1} << 28;

// `at` may equal the size of the text, where a non-empty word does not match; past it, compare
// throws std::out_of_range.
bool StartsWith(const std::string& text, size_t at, const char* word) {
    return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

std::string ReadAt(InputSource& input, qpdf_offset_t offset, size_t length) {
    std::string bytes(length, '\0');
    input.seek(offset, SEEK_SET);
    // A read that meets the end of the file gives a shorter string, so callers that need all the
    // bytes compare the size.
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
    // The last one counts, because an incremental update appends its own "startxref" after the
    // older ones.
    size_t at = tail.rfind("startxref");
    if (at == std::string::npos) {
        return -1;
    }
    at += 9;
    int64_t offset = 0;
    const auto* text = reinterpret_cast<const unsigned char*>(tail.data());
    return ReadNumber(text, tail.size(), at, offset) && offset < end ? offset : -1;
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
    // References in the dictionary belong to `scratch`, not to the source, so an indirect /Length,
    // /Size or /W does not resolve to the file's value and fails the type checks below.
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
    // The data begins after exactly one line end, CR LF or LF; skipping other white space could
    // swallow bytes of the data itself.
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
        // At most 4 bytes a field keeps each value well within int64_t and an entry within 12
        // bytes.
        if (!width.isInteger() || width.getIntValue() < 0 || width.getIntValue() > 4) {
            return false;
        }
        w[i] = static_cast<int>(width.getIntValue());
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    QPDFObjectHandle index = section.Dict.getKey("/Index");
    // Without /Index the section lists the objects from 0 up to /Size. With it, pairs of first
    // number and count follow: [0 10 20 5] lists 0 to 9 and 20 to 24.
    if (index.isNull()) {
        ranges.emplace_back(0, size.getIntValue());
    } else if (index.isArray() && index.getArrayNItems() % 2 == 0) {
        for (int i = 0; i + 1 < index.getArrayNItems(); i += 2) {
            QPDFObjectHandle first = index.getArrayItem(i);
            QPDFObjectHandle count = index.getArrayItem(i + 1);
            // The last check keeps first + count within INT32_MAX, so the object numbers made from
            // a range fit an int.
            if (!first.isInteger() || !count.isInteger() || first.getIntValue() < 0 ||
                count.getIntValue() < 0 || first.getIntValue() > INT32_MAX ||
                count.getIntValue() > INT32_MAX - first.getIntValue()) {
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
    // A zero entry size would divide by zero here and below. Dividing the limit, rather than
    // multiplying the total, avoids overflow; with /W [1 2 1] an entry takes 4 bytes and at most
    // 67108864 entries pass.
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
        // Throws when qpdf cannot decode the data; ReadObjectStreamMap catches that and returns
        // false.
        std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_specialized);
        decoded.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    // Ensures that the loops below stay inside `decoded`; surplus bytes at its end are ignored.
    if (total > decoded.size() / entrySize) {
        return false;
    }
    const auto* entries = reinterpret_cast<const unsigned char*>(decoded.data());
    // Reads a big-endian number and moves `from` past it: the bytes 1 and 44 give 1 * 256 + 44 =
    // 300. A width of 0 gives 0 and moves nothing.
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
            // A type field of width 0 means type 1, an object that lies directly in the file.
            int64_t type = w[0] == 0 ? 1 : field(from, w[0]);
            int64_t second = field(from, w[1]);
            // The index within the object stream is not needed, but its bytes must be passed to
            // reach the next entry.
            field(from, w[2]);
            // For type 2 the second field is the object stream's number; 0 is refused because it
            // stands for "in no stream" in the map.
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

// On true, `streamOf` is indexed by object number and 0 means that the object is in no object
// stream. When false is returned, `streamOf` is left as it was.
bool ReadObjectStreamMap(QPDF& source, const std::shared_ptr<InputSource>& input,
                         TInflater& inflater, std::vector<int>& streamOf) {
    // What qpdf found at opening decides: a file it had to repair, or a hybrid one, is read
    // from its table instead.
    QPDFObjectHandle trailer = source.getTrailer();
    if (!input || source.anyWarnings() || !trailer.hasKey("/W") || trailer.hasKey("/XRefStm")) {
        return false;
    }
    qpdf_offset_t position = input->tell();
    // Decodes the streams, and holds the objects their dictionaries refer to (none of them is
    // looked at): it must outlive `sections`.
    QPDF scratch;
    std::vector<TXRefSection> sections;
    // Set only once a section without an integer /Prev is reached. A chain that loops, runs too
    // long or leads to a negative offset leaves it false.
    bool usable = false;
    try {
        scratch.setSuppressWarnings(true);
        scratch.emptyPDF();
        std::set<qpdf_offset_t> seen;
        for (qpdf_offset_t offset = FindStartXRef(*input);
             offset >= 0 && sections.size() < MaxSections && seen.insert(offset).second;) {
            TXRefSection section;
            if (!ReadXRefStream(input, offset, scratch, inflater, section)) {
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
        // Running out of memory says nothing about the file, so it is passed on instead of
        // becoming false, with the position restored first.
        input->seek(position, SEEK_SET);
        throw;
    } catch (const std::exception&) {
        usable = false;
    }
    input->seek(position, SEEK_SET);
    if (!usable || sections.empty()) {
        return false;
    }
    // The newest section must be the one qpdf took the trailer from.
    QPDFObjectHandle newest = sections.front().Dict;
    // The two roots belong to different QPDF objects, so they are compared by their written form,
    // such as "1 0 R".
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
    // Keeps a few entries with huge numbers from claiming a huge vector: 10 entries allow numbers
    // up to 8 * 10 + 65536 = 65616.
    if (highest <= 0 || static_cast<size_t>(highest) > 8 * entries + 65536) {
        return false;
    }
    // The newest section that lists an object decides where it is.
    streamOf.assign(static_cast<size_t>(highest) + 1, 0);
    // Needed beside `streamOf` because 0 is also a decision: if the newest section puts object 12
    // directly in the file and an older one puts it in stream 40, the slot must stay 0.
    std::vector<bool> decided(streamOf.size(), false);
    for (const TXRefSection& section : sections) {
        for (auto [number, stream] : section.Entries) {
            auto slot = static_cast<size_t>(number);
            if (!decided[slot]) {
                decided[slot] = true;
                streamOf[slot] = stream;
            }
        }
    }
    return true;
}

} // namespace quorvix
