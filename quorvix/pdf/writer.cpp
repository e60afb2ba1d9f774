#include "quorvix/pdf/writer.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"

#include <algorithm>
#include <charconv>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace quorvix {
namespace {

// Bytes handed to the sink in one Put at most, where a stream's data would make more.
constexpr size_t BlockSize = 64 * 1024;

// The largest offset a cross-reference entry can hold: ten decimal digits.
constexpr int64_t MaxOffset = 9'999'999'999;

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char LowerHexDigits[] = "0123456789abcdef";

void AppendInteger(int64_t value, std::string& out) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

// Appends `value` as `width` decimal digits with leading zeros (`value` fits).
void AppendPadded(int64_t value, int width, std::string& out) {
    size_t end = out.size() + static_cast<size_t>(width);
    out.resize(end, '0');
    for (size_t at = end; value > 0; value /= 10) {
        out[--at] = static_cast<char>('0' + value % 10);
    }
}

// Which bytes of a name are written as "#xx": anything outside the regular characters, the
// delimiters, and "#" itself.
struct TNameEscapes {
    TNameEscapes() {
        for (int c = 0; c < 256; ++c) {
            auto byte = static_cast<unsigned char>(c);
            Needed[c] = byte < 0x21 || byte > 0x7E || byte == '#' || IsPdfDelimiter(byte);
        }
    }
    bool Needed[256] = {};
};
const TNameEscapes NameEscapes;

void AppendName(const std::string& bytes, std::string& out) {
    out += '/';
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at != end) {
        // The bytes up to the next one to escape, at once.
        const char* plain = at;
        while (at != end && !NameEscapes.Needed[static_cast<unsigned char>(*at)]) {
            ++at;
        }
        out.append(plain, at);
        if (at != end) {
            auto byte = static_cast<unsigned char>(*at++);
            const char escape[3] = {'#', HexDigits[byte >> 4], HexDigits[byte & 0xF]};
            out.append(escape, 3);
        }
    }
}

// The escape of byte `c` in a literal string ("\n"), or 0 when it has none of one letter.
char ShortEscape(unsigned char c) {
    switch (c) {
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '(':
    case ')':
    case '\\':
        return static_cast<char>(c);
    default:
        return 0;
    }
}

bool Printable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

// Strings of at least this many bytes may be written raw (AppendRawString).
constexpr size_t LargeString = 64 * 1024;

// Whether the parentheses of `bytes` pair up, so that they can stand in a literal string as
// they are.
bool Balanced(const std::string& bytes) {
    size_t depth = 0;
    for (char c : bytes) {
        if (c == '(') {
            ++depth;
        } else if (c == ')' && depth-- == 0) {
            return false;
        }
    }
    return depth == 0;
}

// The length of `bytes` written raw, its parentheses escaped or not.
size_t RawLength(const std::string& bytes, bool balanced) {
    size_t length = bytes.size();
    for (char c : bytes) {
        length += c == '\\' || c == '\r' || (!balanced && (c == '(' || c == ')')) ? 1 : 0;
    }
    return length;
}

// A literal string of the bytes as they are, but for "\\" and CR (a reader takes a line end for
// LF), and the parentheses when they do not pair: never longer than the string's own bytes in a
// file, however many of them lie outside ASCII.
void AppendRawString(const std::string& bytes, bool balanced, std::string& out) {
    out += '(';
    for (char c : bytes) {
        if (c == '\\' || (!balanced && (c == '(' || c == ')'))) {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    out += ')';
}

} // namespace

void AppendString(const std::string& bytes, bool asHex, std::string& out,
                  TStringSpelling spelling) {
    // The form is chosen on the literal's length with every byte outside 0x20..0x7E as "\ooo",
    // whatever the spelling: hex where that is shorter.
    size_t literal = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        literal += ShortEscape(byte) != 0 ? 2u : Printable(byte) ? 1u : 4u;
    }
    if (!asHex && bytes.size() >= LargeString) {
        bool balanced = Balanced(bytes);
        if (size_t raw = RawLength(bytes, balanced); raw < literal && raw < 2 * bytes.size()) {
            AppendRawString(bytes, balanced, out);
            return;
        }
    }
    bool fontText = spelling == TStringSpelling::FontText;
    if (asHex || 2 * bytes.size() < literal) {
        const char* digits = fontText ? LowerHexDigits : HexDigits;
        out += '<';
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            const char hex[2] = {digits[byte >> 4], digits[byte & 0xF]};
            out.append(hex, 2);
        }
        out += '>';
        return;
    }
    out += '(';
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at != end) {
        const char* plain = at;
        while (at != end &&
               (Printable(static_cast<unsigned char>(*at)) ||
                (fontText && static_cast<unsigned char>(*at) >= 0xA0)) &&
               ShortEscape(static_cast<unsigned char>(*at)) == 0) {
            ++at;
        }
        out.append(plain, at);
        if (at == end) {
            break;
        }
        auto byte = static_cast<unsigned char>(*at++);
        if (char escape = ShortEscape(byte); escape != 0) {
            const char text[2] = {'\\', escape};
            out.append(text, 2);
        } else {
            const char text[4] = {'\\', static_cast<char>('0' + (byte >> 6)),
                                  static_cast<char>('0' + ((byte >> 3) & 7)),
                                  static_cast<char>('0' + (byte & 7))};
            out.append(text, 4);
        }
    }
    out += ')';
}

namespace {

// Puts the one space between two tokens that would otherwise run into each other: a number,
// keyword or reference after a token that ends in a regular character, or after the empty name
// "/" (any other name's slash is written "#2F").
void Separate(std::string& out) {
    if (!out.empty() &&
        (!IsPdfDelimiter(static_cast<unsigned char>(out.back())) || out.back() == '/')) {
        out += ' ';
    }
}

void AppendDictionary(const TDictionary& dictionary, std::string& out) {
    out += "<<";
    for (const auto& [key, value] : dictionary) {
        AppendName(key, out);
        AppendValue(value, out);
    }
    out += ">>";
}

bool ValidVersion(const std::string& version) {
    size_t point = version.find('.');
    if (point == 0 || point == std::string::npos || point + 1 == version.size()) {
        return false;
    }
    for (size_t i = 0; i < version.size(); ++i) {
        if (i != point && (version[i] < '0' || version[i] > '9')) {
            return false;
        }
    }
    return true;
}

} // namespace

void AppendValue(const TValue& value, std::string& out) {
    switch (value.Kind()) {
    case TValue::TKind::Null:
    case TValue::TKind::Boolean:
    case TValue::TKind::Integer:
    case TValue::TKind::Real:
    case TValue::TKind::Reference:
        Separate(out); // the rest begin with a delimiter
        break;
    default:
        break;
    }
    switch (value.Kind()) {
    case TValue::TKind::Null:
        out += "null";
        break;
    case TValue::TKind::Boolean:
        out += value.AsBoolean() ? "true" : "false";
        break;
    case TValue::TKind::Integer:
        AppendInteger(value.AsInteger(), out);
        break;
    case TValue::TKind::Real:
        out += value.RealText();
        break;
    case TValue::TKind::String:
        AppendString(value.Text(), value.IsHexString(), out);
        break;
    case TValue::TKind::Name:
        AppendName(value.Text(), out);
        break;
    case TValue::TKind::Array: {
        out += '[';
        for (const TValue& item : value.Items()) {
            AppendValue(item, out);
        }
        out += ']';
        break;
    }
    case TValue::TKind::Dictionary:
        AppendDictionary(value.Dict(), out);
        break;
    case TValue::TKind::Reference:
        AppendInteger(value.Ref().Number, out);
        out += ' ';
        AppendInteger(value.Ref().Generation, out);
        out += " R";
        break;
    }
}

namespace {

// The objects one object stream holds at most, and about the most bytes of their text: an
// object stream past that is ended. An object whose text is larger than LargestPacked is written
// as an object of its own. The reader takes object streams of up to MaxObjectStreamSize.
constexpr size_t ObjectsPerStream = 100;
constexpr size_t PackedBytes = size_t{4} << 20;
constexpr size_t LargestPacked = size_t{1} << 20;
static_assert(PackedBytes + LargestPacked + ObjectsPerStream * 40 < MaxObjectStreamSize);

// Ended object streams that wait to be written, at most: as many and as many bytes of text
// (TWriterOptions::ObjectStreams).
constexpr size_t WaitingStreams = 4;
constexpr size_t WaitingBytes = size_t{8} << 20;

// libdeflate's levels (its own, not zlib's): 0 stores, 12 compresses hardest.
constexpr int DefaultLevel = 6;
constexpr int BestLevel = 12;

// How hard object streams and the other streams are compressed: libdeflate's 6 takes two thirds of
// the time of zlib's default and writes index files within 0.3 % of its size (most of them
// smaller); 5 is a tenth faster and 0.6 % larger, 1 to 4 over 1 % larger, 8 and up twice as slow
// or more for a few bytes.
constexpr int ObjectStreamLevel = DefaultLevel;

// The cross-reference tables that are compressed hard, both with and without the predictor: those
// of up to this many entries, at libdeflate's 9 (12 takes twice the time of all else that 4 pages
// compress, for a few bytes).
constexpr size_t SmallTable = 1024;
constexpr int SmallTableLevel = 9;

// Streams shorter than this are written as they are: compressed, they would not be shorter.
constexpr size_t SmallestCompressed = 32;

struct TCompressorFree {
    void operator()(libdeflate_compressor* compressor) const {
        libdeflate_free_compressor(compressor);
    }
};

// Returns `data` compressed as a zlib stream at libdeflate's `level` (below 0: its default, as
// zlib's -1 means; above 12: 12), or nothing when libdeflate cannot. Safe to call from several
// threads at once: each call has a compressor of its own.
std::optional<std::string> Deflate(std::string_view data, int level = DefaultLevel) {
    level = level < 0 ? DefaultLevel : std::min(level, BestLevel);
    std::unique_ptr<libdeflate_compressor, TCompressorFree> compressor(
        libdeflate_alloc_compressor(level));
    if (compressor == nullptr) {
        return std::nullopt;
    }
    std::string out(libdeflate_zlib_compress_bound(compressor.get(), data.size()), '\0');
    size_t size = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(),
                                           out.size());
    if (size == 0) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

// The version a file with object streams declares at least.
std::string AtLeast15(const std::string& version) {
    size_t point = version.find('.');
    int major = std::stoi(version.substr(0, point));
    int minor = std::stoi(version.substr(point + 1));
    return major > 1 || (major == 1 && minor >= 5) ? version : std::string("1.5");
}

// The bytes a field of a cross-reference stream needs for `value`.
int BytesFor(uint64_t value) {
    int bytes = 1;
    while (value >>= 8) {
        ++bytes;
    }
    return bytes;
}

void AppendField(uint64_t value, int bytes, std::string& out) {
    for (int i = bytes - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

TPdfWriter::TPdfWriter(TByteSink& sink, const std::string& version, TWriterOptions options)
    : Sink(sink), Options(options),
      Compressing(options.Workers, WaitingStreams,
                  [](std::string_view data) { return Deflate(data, ObjectStreamLevel); }) {
    if (!ValidVersion(version)) {
        throw std::invalid_argument("not a PDF version: " + version);
    }
    Entries.emplace_back(); // object 0, the head of the free list
    Buffer.reserve(BlockSize);
    Buffer = "%PDF-";
    Buffer += Options.ObjectStreams ? AtLeast15(version) : version;
    Buffer += "\n%\xBF\xF7\xA2\xFE\n";
    Flush();
}

TRef TPdfWriter::Reserve() {
    Entries.emplace_back();
    return TRef{static_cast<int32_t>(Entries.size() - 1), 0};
}

void TPdfWriter::Write(TRef ref, const TValue& value) {
    if (Options.ObjectStreams) {
        Pack(ref, value);
        return;
    }
    Begin(ref);
    try {
        AppendValue(value, Buffer);
    } catch (...) {
        Broken = true; // the object is half in the buffer, its number taken
        throw;
    }
    Buffer += "\nendobj\n";
    Flush();
}

void TPdfWriter::WriteText(TRef ref, std::string_view text) {
    if (Options.ObjectStreams) {
        PackText(ref, text);
        return;
    }
    Begin(ref);
    try {
        Buffer += text;
    } catch (...) {
        Broken = true;
        throw;
    }
    Buffer += "\nendobj\n";
    Flush();
}

void TPdfWriter::Pack(TRef ref, const TValue& value) {
    CheckUsable();
    Mark(ref);
    const size_t start = Packed.Text.size();
    AppendValue(value, Packed.Text);
    EndPacked(ref, start);
}

void TPdfWriter::PackText(TRef ref, std::string_view text) {
    CheckUsable();
    Mark(ref);
    const size_t start = Packed.Text.size();
    Packed.Text += text;
    EndPacked(ref, start);
}

void TPdfWriter::EndPacked(TRef ref, size_t start) {
    if (Packed.Text.size() - start > LargestPacked) {
        // Too large for an object stream: an object of its own, its text put as it is.
        std::string text(Packed.Text, start);
        Packed.Text.resize(start);
        Packed.Text.shrink_to_fit();
        Begin(ref);
        Flush();
        Put(text.data(), text.size());
        Buffer += "\nendobj\n";
        Flush();
        return;
    }
    TEntry& entry = Entries[static_cast<size_t>(ref.Number)];
    entry.Offset = 0;
    entry.Index = static_cast<int32_t>(Packed.Numbers.size());
    Packed.Numbers.push_back(ref.Number);
    AppendInteger(ref.Number, Packed.Offsets);
    Packed.Offsets += ' ';
    AppendInteger(static_cast<int64_t>(start), Packed.Offsets);
    Packed.Offsets += ' ';
    Packed.Text += '\n';
    if (Packed.Numbers.size() >= ObjectsPerStream || Packed.Text.size() >= PackedBytes) {
        WritePacked();
    }
}

void TPdfWriter::WritePacked() {
    if (Packed.Numbers.empty()) {
        return;
    }
    TDictionary dictionary;
    dictionary.Set("Type", TValue::Name("ObjStm"));
    dictionary.Set("N", TValue::Integer(static_cast<int64_t>(Packed.Numbers.size())));
    dictionary.Set("First", TValue::Integer(static_cast<int64_t>(Packed.Offsets.size())));
    std::string data = std::move(Packed.Offsets);
    data += Packed.Text;
    std::vector<int32_t> numbers = std::move(Packed.Numbers);
    Packed = TPacked{};
    while (!Ended.empty() && (Compressing.Full() || EndedBytes + data.size() > WaitingBytes)) {
        WriteEnded();
    }
    const size_t bytes = data.size();
    try {
        Ended.push_back(TEnded{std::move(numbers), std::move(dictionary), bytes});
        Compressing.Submit(std::move(data));
    } catch (...) {
        Broken = true; // its objects have numbers and no place
        throw;
    }
    EndedBytes += bytes;
}

void TPdfWriter::WriteEnded() {
    TEnded ended = std::move(Ended.front());
    Ended.pop_front();
    EndedBytes -= ended.Bytes;
    TStreamCompression::TData data;
    try {
        data = Compressing.Take();
    } catch (...) {
        Broken = true; // its objects have numbers and no place
        throw;
    }
    if (data.Compressed) {
        ended.Dictionary.Set("Filter", TValue::Name("FlateDecode"));
    }
    // Numbered as it is written, so that the cross-reference stream's offsets rise with the
    // numbers, as its predictor compresses best.
    TRef stream = Reserve();
    for (int32_t number : ended.Numbers) {
        Entries[static_cast<size_t>(number)].Stream = stream.Number;
    }
    BeginStream(stream, std::move(ended.Dictionary), static_cast<int64_t>(data.Bytes.size()));
    StreamBytes(data.Bytes.data(), data.Bytes.size());
    EndStream();
}

void TPdfWriter::WriteStream(TRef ref, TDictionary dictionary, std::string_view data) {
    std::optional<std::string> compressed;
    if (Options.CompressStreams && data.size() >= SmallestCompressed && !dictionary.Has("Filter") &&
        !dictionary.Has("DecodeParms")) {
        compressed = Deflate(data);
        if (compressed && compressed->size() < data.size()) {
            dictionary.Set("Filter", TValue::Name("FlateDecode"));
            data = *compressed;
        }
    }
    BeginStream(ref, std::move(dictionary), static_cast<int64_t>(data.size()));
    StreamBytes(data.data(), data.size());
    EndStream();
}

void TPdfWriter::WriteStreamText(TRef ref, std::string_view entries, bool encoded,
                                 std::string_view data) {
    std::optional<std::string> compressed;
    bool deflated = false;
    if (Options.CompressStreams && data.size() >= SmallestCompressed && !encoded) {
        compressed = Deflate(data);
        if (compressed && compressed->size() < data.size()) {
            deflated = true;
            data = *compressed;
        }
    }
    Begin(ref);
    try {
        Buffer += "<<";
        Buffer += entries;
        if (deflated) {
            Buffer += "/Filter/FlateDecode";
        }
        Buffer += "/Length ";
        AppendInteger(static_cast<int64_t>(data.size()), Buffer);
        Buffer += ">>\nstream\n";
    } catch (...) {
        Broken = true;
        throw;
    }
    StreamLeft = static_cast<int64_t>(data.size());
    StreamBytes(data.data(), data.size());
    EndStream();
}

void TPdfWriter::BeginStream(TRef ref, TDictionary dictionary, int64_t length) {
    if (length < 0) {
        throw std::logic_error("a stream of negative length");
    }
    Begin(ref);
    try {
        dictionary.Set("Length", TValue::Integer(length));
        AppendDictionary(dictionary, Buffer);
    } catch (...) {
        Broken = true;
        throw;
    }
    Buffer += "\nstream\n";
    StreamLeft = length;
}

void TPdfWriter::StreamBytes(const char* data, size_t length) {
    if (Broken || StreamLeft < 0) {
        throw std::logic_error(Broken ? "the writer is used after its sink failed"
                                      : "stream data outside a stream");
    }
    if (static_cast<uint64_t>(length) > static_cast<uint64_t>(StreamLeft)) {
        throw std::logic_error("more stream data than the stream's length");
    }
    StreamLeft -= static_cast<int64_t>(length);
    if (Buffer.size() + length > BlockSize) {
        Flush();
    }
    if (length < BlockSize) {
        Buffer.append(data, length);
        return;
    }
    // Big data goes to the sink as it is, not through the buffer.
    Put(data, length);
}

void TPdfWriter::EndStream() {
    if (Broken || StreamLeft != 0) {
        throw std::logic_error(Broken           ? "the writer is used after its sink failed"
                               : StreamLeft < 0 ? "no stream to end"
                                                : "a stream ended before all its data");
    }
    StreamLeft = -1;
    Buffer += "\nendstream\nendobj\n";
    Flush();
}

void TPdfWriter::Finish(TDictionary trailer) {
    CheckUsable();
    WritePacked();
    while (!Ended.empty()) {
        WriteEnded();
    }
    for (size_t number = 1; number < Entries.size(); ++number) {
        if (Entries[number].Offset < 0) {
            throw std::logic_error("object " + std::to_string(number) +
                                   " reserved and not written");
        }
    }
    CheckOffset();
    if (Options.ObjectStreams) {
        FinishStream(trailer);
    } else {
        FinishTable(trailer);
    }
    Finished = true;
}

void TPdfWriter::FinishTable(TDictionary& trailer) {
    const int64_t start = Position;
    Buffer += "xref\n0 ";
    AppendInteger(static_cast<int64_t>(Entries.size()), Buffer);
    Buffer += "\n0000000000 65535 f\r\n";
    for (size_t number = 1; number < Entries.size(); ++number) {
        if (Buffer.size() + 20 > BlockSize) {
            Flush();
        }
        AppendPadded(Entries[number].Offset, 10, Buffer);
        Buffer += " 00000 n\r\n";
    }
    trailer.Set("Size", TValue::Integer(static_cast<int64_t>(Entries.size())));
    Buffer += "trailer\n";
    AppendDictionary(trailer, Buffer);
    Buffer += "\nstartxref\n";
    AppendInteger(start, Buffer);
    Buffer += "\n%%EOF\n";
    Flush();
}

// The rows of a cross-reference stream (PDF's type, offset or object stream, and generation or
// place), as they are and with the PNG "up" predictor: each the difference to the row above,
// after its predictor byte.
struct TPdfWriter::TXRefRows {
    int Width = 0;      // of the second field
    int IndexWidth = 0; // of the third
    size_t Row = 0;     // bytes a row, without the predictor's
    std::string Plain;
    std::string Predicted;
};

TPdfWriter::TXRefRows TPdfWriter::XRefRows(int64_t start) const {
    TXRefRows rows;
    uint64_t largest = static_cast<uint64_t>(start);
    uint64_t largestIndex = 0;
    for (size_t number = 1; number < Entries.size(); ++number) {
        const TEntry& entry = Entries[number];
        largest = std::max(largest,
                           static_cast<uint64_t>(entry.Stream != 0 ? entry.Stream : entry.Offset));
        largestIndex = std::max(largestIndex, static_cast<uint64_t>(entry.Index));
    }
    rows.Width = BytesFor(largest);
    rows.IndexWidth = BytesFor(largestIndex);
    rows.Row = static_cast<size_t>(1 + rows.Width + rows.IndexWidth);
    rows.Plain.reserve(Entries.size() * rows.Row);
    rows.Predicted.reserve(Entries.size() * (rows.Row + 1));
    std::string previous(rows.Row, '\0');
    std::string current;
    for (size_t number = 0; number < Entries.size(); ++number) {
        const TEntry& entry = Entries[number];
        current.clear();
        if (number == 0) {
            AppendField(0, 1, current);
            AppendField(0, rows.Width, current);
            AppendField(0xFFFF, rows.IndexWidth, current); // the free list's generation, cut
        } else if (entry.Stream != 0) {
            AppendField(2, 1, current);
            AppendField(static_cast<uint64_t>(entry.Stream), rows.Width, current);
            AppendField(static_cast<uint64_t>(entry.Index), rows.IndexWidth, current);
        } else {
            AppendField(1, 1, current);
            AppendField(static_cast<uint64_t>(entry.Offset), rows.Width, current);
            AppendField(0, rows.IndexWidth, current);
        }
        rows.Plain += current;
        rows.Predicted += '\x02';
        for (size_t i = 0; i < rows.Row; ++i) {
            rows.Predicted += static_cast<char>(static_cast<unsigned char>(current[i]) -
                                                static_cast<unsigned char>(previous[i]));
        }
        previous.swap(current);
    }
    return rows;
}

namespace {

// The compressed rows of a cross-reference stream: with the predictor, or without it where that
// compresses better.
struct TCompressedRows {
    std::string Data;
    bool Predicted = true;
};

// A small table is compressed both ways at SmallTableLevel, as it costs next to nothing; a big
// one once, with the predictor.
TCompressedRows CompressRows(const std::string& plain, const std::string& predicted, bool small) {
    const int level = small ? SmallTableLevel : DefaultLevel;
    std::optional<std::string> compressed = Deflate(predicted, level);
    std::optional<std::string> unpredicted =
        small ? Deflate(plain, level) : std::optional<std::string>(std::string());
    if (!compressed || !unpredicted) {
        throw std::bad_alloc();
    }
    if (!small || compressed->size() <= unpredicted->size()) {
        return {std::move(*compressed), true};
    }
    return {std::move(*unpredicted), false};
}

// The cross-reference stream's dictionary: its own keys, then those of `trailer` that are not
// a cross-reference stream's own, then its filter.
TDictionary XRefStreamDictionary(const TDictionary& trailer, size_t size, int width, int indexWidth,
                                 size_t row, const TCompressedRows& data) {
    TDictionary dictionary;
    dictionary.Set("Type", TValue::Name("XRef"));
    dictionary.Set("Size", TValue::Integer(static_cast<int64_t>(size)));
    dictionary.Set("W", TValue::Array({TValue::Integer(1), TValue::Integer(width),
                                       TValue::Integer(indexWidth)}));
    for (const auto& [key, value] : trailer) {
        if (key != "Size" && key != "Prev" && key != "W" && key != "Index" && key != "Type" &&
            key != "Filter" && key != "DecodeParms") {
            dictionary.Set(key, value);
        }
    }
    dictionary.Set("Filter", TValue::Name("FlateDecode"));
    if (data.Predicted) {
        TDictionary parameters;
        parameters.Set("Columns", TValue::Integer(static_cast<int64_t>(row)));
        parameters.Set("Predictor", TValue::Integer(12));
        dictionary.Set("DecodeParms", TValue::Dictionary(std::move(parameters)));
    }
    dictionary.Set("Length", TValue::Integer(static_cast<int64_t>(data.Data.size())));
    return dictionary;
}

} // namespace

void TPdfWriter::FinishStream(TDictionary& trailer) {
    // The cross-reference stream is an object of its own, the last, at this offset.
    TRef self = Reserve();
    const int64_t start = Position + static_cast<int64_t>(Buffer.size());
    Entries[static_cast<size_t>(self.Number)].Offset = start;
    TXRefRows rows = XRefRows(start);
    TCompressedRows compressed =
        CompressRows(rows.Plain, rows.Predicted, Entries.size() <= SmallTable);
    TDictionary dictionary = XRefStreamDictionary(trailer, Entries.size(), rows.Width,
                                                  rows.IndexWidth, rows.Row, compressed);
    AppendInteger(self.Number, Buffer);
    Buffer += " 0 obj\n";
    AppendDictionary(dictionary, Buffer);
    Buffer += "\nstream\n";
    Flush();
    Put(compressed.Data.data(), compressed.Data.size());
    Buffer += "\nendstream\nendobj\nstartxref\n";
    AppendInteger(start, Buffer);
    Buffer += "\n%%EOF\n";
    Flush();
}

void TPdfWriter::CheckUsable() const {
    if (Broken) {
        throw std::logic_error("the writer is used after its sink failed");
    }
    if (Finished) {
        throw std::logic_error("the writer is used after Finish");
    }
    if (StreamLeft >= 0) {
        throw std::logic_error("a stream is open");
    }
}

void TPdfWriter::CheckOffset() const {
    if (Position + static_cast<int64_t>(Buffer.size()) > MaxOffset) {
        throw TQuorvixError(QUORVIX_E_LIMITS);
    }
}

void TPdfWriter::Begin(TRef ref) {
    CheckUsable();
    Mark(ref);
    CheckOffset();
    Entries[static_cast<size_t>(ref.Number)].Offset =
        Position + static_cast<int64_t>(Buffer.size());
    AppendInteger(ref.Number, Buffer);
    Buffer += " 0 obj\n";
}

void TPdfWriter::Mark(TRef ref) {
    if (ref.Number <= 0 || static_cast<size_t>(ref.Number) >= Entries.size() ||
        ref.Generation != 0) {
        throw std::logic_error("object " + std::to_string(ref.Number) + " " +
                               std::to_string(ref.Generation) + " was not reserved");
    }
    if (Entries[static_cast<size_t>(ref.Number)].Offset >= 0) {
        throw std::logic_error("object " + std::to_string(ref.Number) + " written twice");
    }
}

void TPdfWriter::Flush() {
    if (!Buffer.empty()) {
        Put(Buffer.data(), Buffer.size());
        Buffer.clear();
    }
}

void TPdfWriter::Put(const char* data, size_t length) {
    // A sink that failed may have taken part of the bytes: the offsets no longer hold.
    Broken = true;
    Sink.Put(data, length);
    Broken = false;
    Position += static_cast<int64_t>(length);
}

} // namespace quorvix
