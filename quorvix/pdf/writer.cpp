#include "quorvix/pdf/writer.h"

#include "quorvix.h"
#include "quorvix/error.h"

#include <charconv>
#include <stdexcept>

namespace quorvix {
namespace {

// Bytes handed to the sink in one Put at most, where a stream's data would make more.
constexpr size_t BlockSize = 64 * 1024;

// The largest offset a cross-reference entry can hold: ten decimal digits.
constexpr int64_t MaxOffset = 9'999'999'999;

constexpr char HexDigits[] = "0123456789ABCDEF";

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

// Whether byte `c` of a name is written as "#xx": anything outside the regular characters, the
// delimiters, and "#" itself.
constexpr bool NameNeedsEscape(unsigned char c) {
    if (c < 0x21 || c > 0x7E) {
        return true;
    }
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case '#':
        return true;
    default:
        return false;
    }
}

struct TNameEscapes {
    constexpr TNameEscapes() {
        for (int c = 0; c < 256; ++c) {
            Needed[c] = NameNeedsEscape(static_cast<unsigned char>(c));
        }
    }
    bool Needed[256] = {};
};
constexpr TNameEscapes NameEscapes;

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

// A string goes literal, "(...)", with "\", "(" and ")" escaped, the control characters of one
// letter ("\n", "\r", "\t", "\b", "\f") as such and every other byte outside 0x20..0x7E as
// "\ooo"; or as hex, "<...>", when that is shorter, as it is when more than a third of its bytes
// would take "\ooo".
void AppendString(const std::string& bytes, std::string& out) {
    size_t literal = 0;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        literal += ShortEscape(byte) != 0 ? 2u : Printable(byte) ? 1u : 4u;
    }
    if (2 * bytes.size() < literal) {
        out += '<';
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            const char hex[2] = {HexDigits[byte >> 4], HexDigits[byte & 0xF]};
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
        while (at != end && Printable(static_cast<unsigned char>(*at)) &&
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

void AppendDictionary(const TDictionary& dictionary, std::string& out) {
    out += "<<";
    for (const auto& [key, value] : dictionary) {
        out += ' ';
        AppendName(key, out);
        out += ' ';
        AppendValue(value, out);
    }
    out += " >>";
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
        AppendString(value.Text(), out);
        break;
    case TValue::TKind::Name:
        AppendName(value.Text(), out);
        break;
    case TValue::TKind::Array: {
        out += '[';
        bool first = true;
        for (const TValue& item : value.Items()) {
            if (!first) {
                out += ' ';
            }
            first = false;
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

TPdfWriter::TPdfWriter(TByteSink& sink, const std::string& version) : Sink(sink) {
    if (!ValidVersion(version)) {
        throw std::invalid_argument("not a PDF version: " + version);
    }
    Offsets.push_back(0); // object 0, the head of the free list
    Buffer.reserve(BlockSize);
    Buffer = "%PDF-";
    Buffer += version;
    Buffer += "\n%\xBF\xF7\xA2\xFE\n";
    Flush();
}

TRef TPdfWriter::Reserve() {
    Offsets.push_back(-1);
    return TRef{static_cast<int32_t>(Offsets.size() - 1), 0};
}

void TPdfWriter::Write(TRef ref, const TValue& value) {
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

void TPdfWriter::WriteStream(TRef ref, TDictionary dictionary, std::string_view data) {
    BeginStream(ref, std::move(dictionary), static_cast<int64_t>(data.size()));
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
    for (size_t number = 1; number < Offsets.size(); ++number) {
        if (Offsets[number] < 0) {
            throw std::logic_error("object " + std::to_string(number) +
                                   " reserved and not written");
        }
    }
    CheckOffset();
    const int64_t start = Position;
    Buffer += "xref\n0 ";
    AppendInteger(static_cast<int64_t>(Offsets.size()), Buffer);
    Buffer += "\n0000000000 65535 f\r\n";
    for (size_t number = 1; number < Offsets.size(); ++number) {
        if (Buffer.size() + 20 > BlockSize) {
            Flush();
        }
        AppendPadded(Offsets[number], 10, Buffer);
        Buffer += " 00000 n\r\n";
    }
    trailer.Set("Size", TValue::Integer(static_cast<int64_t>(Offsets.size())));
    Buffer += "trailer\n";
    AppendDictionary(trailer, Buffer);
    Buffer += "\nstartxref\n";
    AppendInteger(start, Buffer);
    Buffer += "\n%%EOF\n";
    Flush();
    Finished = true;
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
    if (ref.Number <= 0 || static_cast<size_t>(ref.Number) >= Offsets.size() ||
        ref.Generation != 0) {
        throw std::logic_error("object " + std::to_string(ref.Number) + " " +
                               std::to_string(ref.Generation) + " was not reserved");
    }
    int64_t& offset = Offsets[static_cast<size_t>(ref.Number)];
    if (offset >= 0) {
        throw std::logic_error("object " + std::to_string(ref.Number) + " written twice");
    }
    CheckOffset();
    offset = Position + static_cast<int64_t>(Buffer.size());
    AppendInteger(ref.Number, Buffer);
    Buffer += " 0 obj\n";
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
