#include "quorvix/read/xref_reader.h"

#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/read/document.h"
#include "quorvix/read/indirect_object.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/read/value_parser.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace quorvix {
namespace {

// Where the header may stand, and how far from the end "startxref" is looked for.
constexpr size_t HeaderSearch = 1024;
constexpr size_t TailSize = 1024 + 30;
// Entries of a classic table read a call.
constexpr int32_t EntriesARead = 32768;
// Ten digits, a space, five digits, a space, one letter and two bytes of line end.
constexpr size_t EntrySize = 20;

// A subsection of a classic table: `Count` entries of 20 bytes from `At`, numbered from `First`.
struct TSubsection {
    int32_t First = 0;
    int32_t Count = 0;
    // A position in the file itself, with Base already in it.
    int64_t At = 0;
};

// A cross-reference stream as its dictionary describes it: its entries' widths and the ranges
// of numbers they list.
struct TXRefStream {
    TObject Object;
    int64_t Offset = 0;
    int Widths[3] = {0, 0, 0};
    std::vector<std::pair<int64_t, int64_t>> Ranges; // first number, count
    size_t Total = 0;                                // entries listed
};

// One cross-reference section as it counts: a classic table's objects in use first, then its
// /XRefStm's (or the cross-reference stream's), then the table's free ones. A stream that a
// newer section named already has nothing left to decide and is not kept again.
struct TSection {
    std::vector<TSubsection> Table;
    std::optional<TXRefStream> Stream;
};

// Free numbers gathered into runs, each given to the table at once.
class TFreeRun {
public:
    explicit TFreeRun(TXRefEntries& entries) : Entries(entries) {}

    // Adds the numbers from `first` to before `end` to the run, or gives the run to the table
    // and starts another.
    void Add(int64_t first, int64_t end) {
        if (first != End) {
            Flush();
            First = first;
        }
        End = end;
    }
    void Add(int64_t number) { Add(number, number + 1); }

    // Gives the run to the table (before an entry in use that may repeat one of its numbers).
    void Flush() {
        if (First < End) {
            Entries.Free(First, End);
            First = End = 0;
        }
    }

private:
    TXRefEntries& Entries;
    int64_t First = 0;
    int64_t End = 0;
};

class TXRefReader {
public:
    TXRefReader(TFileWindow& file, TInflater& inflater) : File(file), Inflater(inflater) {}

    TXRefTable Read() {
        TXRefTable table;
        ReadHeader(table);
        Base = table.HeaderOffset;
        std::vector<TSection> sections;
        std::set<int64_t> seen;
        bool newest = true;
        for (int64_t offset = StartXRef(); offset >= 0;) {
            if (!seen.insert(offset).second) {
                throw Damaged("cross-reference sections whose /Prev chain loops", offset);
            }
            if (seen.size() > MaxXRefSections) {
                throw Damaged("more cross-reference sections than the library reads", offset);
            }
            TDictionary trailer = ReadSection(offset, sections.emplace_back());
            const TValue& previous = trailer.Get("Prev");
            if (previous.IsNull()) {
                offset = -1;
            } else if (!previous.IsInteger() || previous.AsInteger() < 0 ||
                       !AddWithin(offset = previous.AsInteger(), Base) || offset >= File.Size()) {
                throw Damaged("a /Prev that points nowhere in the file", offset);
            }
            if (newest) {
                table.Trailer = std::move(trailer);
                newest = false;
            }
        }
        const TValue& root = table.Trailer.Get("Root");
        if (!root.IsReference()) {
            throw TDamagedFile(File.Name() + ": a trailer without /Root");
        }
        table.Entries = Merge(sections);
        return table;
    }

private:
    TDamagedFile Damaged(const std::string& why, int64_t offset) const {
        return TDamagedFile(File.Name() + ": " + why + " at offset " + std::to_string(offset));
    }

    void ReadHeader(TXRefTable& table) {
        // The 16 bytes more let a header that starts at the last permitted byte, 1023, still show
        // its version.
        std::string_view head = File.At(0, HeaderSearch + 16);
        size_t at = head.find("%PDF-");
        if (at == std::string_view::npos || at >= HeaderSearch) {
            throw TDamagedFile(File.Name() + ": no PDF header");
        }
        size_t from = at + 5;
        size_t p = from;
        while (p < head.size() && IsPdfDigit(static_cast<unsigned char>(head[p]))) {
            ++p;
        }
        size_t dot = p;
        if (p < head.size() && head[p] == '.') {
            ++p;
        }
        size_t minor = p;
        while (p < head.size() && IsPdfDigit(static_cast<unsigned char>(head[p]))) {
            ++p;
        }
        // For "%PDF-1.7" at byte 0, `from` is 5, `dot` 6, `minor` 7 and `p` 8. The three tests
        // catch missing major digits, a missing dot and missing minor digits.
        if (dot == from || minor == dot || p == minor) {
            throw TDamagedFile(File.Name() + ": a PDF header without a version");
        }
        // Junk before the header moves the whole file: its offsets count from the header, as
        // readers take such a file.
        table.HeaderOffset = static_cast<int64_t>(at);
        table.HeaderVersion = std::string(head.substr(from, p - from));
    }

    int64_t StartXRef() {
        int64_t size = File.Size();
        int64_t from = std::max<int64_t>(0, size - static_cast<int64_t>(TailSize));
        std::string tail(File.At(from, TailSize));
        // The last one counts, since an update appended to a file brings its own.
        size_t at = tail.rfind("startxref");
        if (at == std::string::npos) {
            throw TDamagedFile(File.Name() + ": no \"startxref\" near the end of the file");
        }
        at += 9;
        int64_t offset = 0;
        const auto* text = reinterpret_cast<const unsigned char*>(tail.data());
        if (!ReadNumber(text, tail.size(), at, offset) || !AddWithin(offset, Base) ||
            offset >= size) {
            throw TDamagedFile(File.Name() + ": a \"startxref\" that points nowhere in the file");
        }
        return offset;
    }

    // Reads the section at `offset` into `section` and returns its trailer. Entries are only
    // found here; Merge reads them.
    TDictionary ReadSection(int64_t offset, TSection& section) {
        std::string_view start = File.At(offset, 64);
        size_t at = 0;
        while (at < start.size() && IsPdfSpace(static_cast<unsigned char>(start[at]))) {
            ++at;
        }
        if (!IsWordAt(start, at, "xref")) {
            TXRefStream stream = ReadXRefStream(offset);
            TDictionary trailer = stream.Object.Value.Dict();
            if (Streams.insert(offset).second) {
                section.Stream = std::move(stream);
            }
            return trailer;
        }
        TDictionary trailer = ReadClassic(offset + static_cast<int64_t>(at) + 4, section.Table);
        const TValue& stream = trailer.Get("XRefStm");
        if (!stream.IsNull()) {
            int64_t streamOffset = stream.IsInteger() ? stream.AsInteger() : -1;
            if (streamOffset < 0 || !AddWithin(streamOffset, Base) || streamOffset >= File.Size()) {
                throw Damaged("an /XRefStm that points nowhere in the file", offset);
            }
            if (Streams.insert(streamOffset).second) {
                section.Stream = ReadXRefStream(streamOffset);
            }
        }
        return trailer;
    }

    // Finds the subsections of a classic table from `at` (after "xref") and reads its trailer.
    TDictionary ReadClassic(int64_t at, std::vector<TSubsection>& table) {
        for (;;) {
            // One look covers a subsection's line or the word "trailer"; a line that does not end
            // within 64 bytes is refused.
            std::string_view line = File.At(at, 64);
            const auto* text = reinterpret_cast<const unsigned char*>(line.data());
            size_t p = 0;
            if (!SkipPdfSpace(text, line.size(), p)) {
                throw Damaged("a cross-reference table without its trailer", at);
            }
            if (IsWordAt(line, p, "trailer")) {
                return ReadTrailer(at + static_cast<int64_t>(p) + 7);
            }
            int64_t first = 0;
            int64_t count = 0;
            if (!ReadNumber(text, line.size(), p, first) ||
                !ReadNumber(text, line.size(), p, count)) {
                throw Damaged("a cross-reference subsection that does not read", at);
            }
            // The line ends; the entries start after it.
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) {
                ++p;
            }
            // CR LF is tried first: taking the CR alone would leave the LF as the first byte of
            // the entries.
            if (line.compare(p, 2, "\r\n") == 0) {
                p += 2;
            } else if (p < line.size() && (line[p] == '\n' || line[p] == '\r')) {
                p += 1;
            } else {
                throw Damaged("a cross-reference subsection that does not read", at);
            }
            at += static_cast<int64_t>(p);
            // Dividing what is left of the file avoids a product that could overflow, and the
            // second test keeps the object numbers within int32_t.
            if (count > (File.Size() - at) / static_cast<int64_t>(EntrySize) ||
                first > INT32_MAX - count) {
                throw Damaged("a cross-reference subsection past the end of the file", at);
            }
            table.push_back({static_cast<int32_t>(first), static_cast<int32_t>(count), at});
            // Jumps over the entries unread: after "0 3" the next line is looked for 60 bytes on.
            at += count * static_cast<int64_t>(EntrySize);
        }
    }

    // Reads the entries of `subsection` into `entries` where no newer section decided: those
    // in use (`inUse`), or the free ones, which count after the section's stream.
    // Reads the entries of `subsection`: those in use into `entries` where no newer section
    // decided, the free ones onto `free`, as runs, for after the section's stream (a hybrid
    // file's table frees nothing its stream uses). One pass: each entry is read once.
    void ReadEntries(const TSubsection& subsection, TXRefEntries& entries,
                     std::vector<std::pair<int64_t, int64_t>>& free) {
        int64_t at = subsection.At;
        for (int32_t done = 0; done < subsection.Count;) {
            int32_t part = std::min(EntriesARead, subsection.Count - done);
            std::string_view text = File.At(at, static_cast<size_t>(part) * EntrySize);
            if (text.size() != static_cast<size_t>(part) * EntrySize) {
                throw Damaged("a cross-reference table past the end of the file", at);
            }
            const char* entry = text.data();
            for (int32_t i = 0; i < part; ++i, entry += EntrySize) {
                int32_t number = subsection.First + done + i;
                TXRefEntry made = ReadEntry(entry, at + i * static_cast<int64_t>(EntrySize));
                if (made.Type != TXRefEntry::TType::Free) {
                    Use(entries, number, made);
                } else if (!free.empty() && free.back().second == number) {
                    ++free.back().second;
                } else {
                    free.emplace_back(number, int64_t{number} + 1);
                }
            }
            done += part;
            at += part * static_cast<int64_t>(EntrySize);
        }
    }

    // Makes `entry` the entry of `number` unless a newer section decided it.
    void Use(TXRefEntries& entries, int32_t number, const TXRefEntry& entry) const {
        if (number > MaxObjectNumber) {
            throw TDamagedFile(File.Name() + ": an object number in use past PDF's limit");
        }
        entries.Use(number, entry);
    }

    // Reads one entry "nnnnnnnnnn ggggg n" and its line end (" \r", " \n" or "\r\n").
    TXRefEntry ReadEntry(const char* entry, int64_t at) const {
        const uint64_t head = EightBytes(entry);
        // Bytes 8-15: two digits of the offset, the space, the generation's five digits.
        const uint64_t middle = EightBytes(entry + 8);
        // The XOR turns the space at byte 10 into a "0", so that one test covers all eight bytes.
        // It would also turn "!" into "1", hence the check of entry[10] itself.
        const bool sound = AllDigits(head) && AllDigits(middle ^ (uint64_t{'0' ^ ' '} << 16)) &&
                           entry[10] == ' ' && entry[16] == ' ' &&
                           (entry[17] == 'n' || entry[17] == 'f') &&
                           ((entry[18] == ' ' && (entry[19] == '\r' || entry[19] == '\n')) ||
                            (entry[18] == '\r' && entry[19] == '\n'));
        if (!sound) {
            throw Damaged("a cross-reference entry that does not read", at);
        }
        // An "f" entry keeps the type a new TXRefEntry starts with and takes only its generation.
        TXRefEntry made;
        // The generation with three leading zeros in place of bytes 8-10.
        made.GenerationOrIndex =
            static_cast<int32_t>(EightDigits((middle & ~uint64_t{0xFFFFFF}) | uint64_t{0x303030}));
        if (entry[17] == 'n') {
            // For "0000012345" the first eight digits give 123, then 123 * 100 + 4 * 10 + 5 =
            // 12345. Ten digits go past 32 bits, hence the wide type.
            uint64_t offset = EightDigits(head) * 100 + static_cast<uint64_t>(entry[8] - '0') * 10 +
                              static_cast<uint64_t>(entry[9] - '0');
            made.Type = TXRefEntry::TType::InFile;
            made.Offset = static_cast<int64_t>(offset) + Base;
        }
        return made;
    }

    // The eight bytes at `text`, the first in the lowest byte.
    static uint64_t EightBytes(const char* text) {
        uint64_t word = 0;
        for (size_t i = 0; i < 8; ++i) {
            word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        }
        return word;
    }

    // Whether every byte of `word` is an ASCII digit: its high half 3, and still 3 with 6 added.
    static bool AllDigits(uint64_t word) {
        // "9" is 0x39, and 0x3F with 6 added, so both high halves are 3; ":" is 0x3A and becomes
        // 0x40, which fails. A byte from 0xFA up carries into its neighbour but has failed already
        // by its own high half.
        constexpr uint64_t High = 0xF0F0F0F0F0F0F0F0;
        return ((word & High) | (((word + 0x0606060606060606) & High) >> 4)) == 0x3333333333333333;
    }

    // The number that eight ASCII digits (EightBytes) write, the first the most significant.
    static uint64_t EightDigits(uint64_t word) {
        // Needs digits only, which ReadEntry has checked. "12345678" becomes the pairs 12, 34, 56,
        // 78, then 1234 and 5678, then the number; each step multiplies the earlier half, which
        // lies lower, and adds the later one shifted down onto it.
        word -= 0x3030303030303030;
        word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FF;     // pairs
        word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFF;   // fours
        return (word * 10000 + (word >> 32)) & 0x00000000FFFFFFFF; // eight
    }

    TDictionary ReadTrailer(int64_t at) {
        // Widens its window as ReadIndirectObject does, since a dictionary cut off cannot be told
        // from a bad one.
        for (size_t length = 4096;; length *= 4) {
            std::string_view text = File.At(at, length);
            bool whole = static_cast<int64_t>(text.size()) >= File.Size() - at;
            size_t p = 0;
            TValue trailer;
            // What follows the dictionary shows that it was read whole.
            if (ParseValue(reinterpret_cast<const unsigned char*>(text.data()), text.size(), p,
                           trailer) &&
                trailer.IsDictionary() && (p < text.size() || whole)) {
                return std::move(trailer.EditDict());
            }
            if (whole || length >= MaxObjectText) {
                throw Damaged("a trailer that does not read", at);
            }
        }
    }

    // Reads the cross-reference stream at `offset` as its dictionary describes it.
    TXRefStream ReadXRefStream(int64_t offset) {
        TXRefStream stream;
        stream.Offset = offset;
        stream.Object = ReadIndirectObject(File, offset, nullptr, nullptr);
        const TObject& object = stream.Object;
        const TDictionary* dict = object.Value.IsDictionary() ? &object.Value.Dict() : nullptr;
        if (!object.IsStream || dict == nullptr || !dict->Get("Type").IsName("XRef")) {
            throw Damaged("no cross-reference stream", offset);
        }
        const TValue& widths = dict->Get("W");
        const TValue& size = dict->Get("Size");
        if (!widths.IsArray() || widths.Items().size() != 3 || !size.IsInteger() ||
            size.AsInteger() < 0 || size.AsInteger() > INT32_MAX ||
            object.Data.Length > static_cast<int64_t>(MaxXRefData)) {
            throw Damaged("a cross-reference stream without a sound /W or /Size", offset);
        }
        for (size_t i = 0; i < 3; ++i) {
            const TValue& width = widths.Items()[i];
            if (!width.IsInteger() || width.AsInteger() < 0 || width.AsInteger() > 8) {
                throw Damaged("a cross-reference stream without a sound /W", offset);
            }
            stream.Widths[i] = static_cast<int>(width.AsInteger());
        }
        const TValue& index = dict->Get("Index");
        if (index.IsNull()) {
            stream.Ranges.emplace_back(0, size.AsInteger());
        } else if (index.IsArray() && index.Items().size() % 2 == 0) {
            for (size_t i = 0; i < index.Items().size(); i += 2) {
                const TValue& first = index.Items()[i];
                const TValue& count = index.Items()[i + 1];
                if (!first.IsInteger() || !count.IsInteger() || first.AsInteger() < 0 ||
                    count.AsInteger() < 0 || first.AsInteger() > INT32_MAX ||
                    count.AsInteger() > INT32_MAX - first.AsInteger()) {
                    throw Damaged("a cross-reference stream without a sound /Index", offset);
                }
                stream.Ranges.emplace_back(first.AsInteger(), count.AsInteger());
            }
        } else {
            throw Damaged("a cross-reference stream without a sound /Index", offset);
        }
        auto entrySize =
            static_cast<size_t>(stream.Widths[0] + stream.Widths[1] + stream.Widths[2]);
        for (auto [first, count] : stream.Ranges) {
            stream.Total += static_cast<size_t>(count);
            if (entrySize == 0 || stream.Total > MaxXRefData / entrySize) {
                throw Damaged("a cross-reference stream past the library's limits", offset);
            }
        }
        return stream;
    }

    // Decodes `stream` and reads its entries into `entries` where no newer section decided.
    void ReadStreamEntries(const TXRefStream& stream, TXRefEntries& entries) {
        const TDictionary& dict = stream.Object.Value.Dict();
        const int* w = stream.Widths;
        auto entrySize = static_cast<size_t>(w[0] + w[1] + w[2]);
        std::string raw;
        File.Append(stream.Object.Data.Offset, stream.Object.Data.Length, raw);
        std::optional<std::string> decoded = DecodeStreamData(Inflater, raw, dict.Get("Filter"),
                                                              dict.Get("DecodeParms"), MaxXRefData);
        if (!decoded || decoded->size() < stream.Total * entrySize) {
            throw Damaged("a cross-reference stream that does not decode", stream.Offset);
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(decoded->data());
        size_t from = 0;
        auto field = [&](int width, uint64_t otherwise) {
            if (width == 0) {
                return otherwise;
            }
            uint64_t value = 0;
            for (int i = 0; i < width; ++i) {
                value = (value << 8) | bytes[from++];
            }
            return value;
        };
        TFreeRun free(entries);
        for (auto [first, count] : stream.Ranges) {
            for (int64_t i = 0; i < count; ++i) {
                // A run of free entries (type 0 in one byte, as producers write it) at once.
                if (w[0] == 1 && bytes[from] == 0) {
                    int64_t end = i;
                    while (end < count && bytes[from] == 0) {
                        from += entrySize;
                        ++end;
                    }
                    free.Add(first + i, first + end);
                    i = end - 1;
                    continue;
                }
                uint64_t type = field(w[0], 1);
                uint64_t second = field(w[1], 0);
                uint64_t third = field(w[2], 0);
                auto number = static_cast<int32_t>(first + i);
                TXRefEntry entry;
                if (type == 1) {
                    auto at = static_cast<int64_t>(second);
                    if (second > static_cast<uint64_t>(INT64_MAX) || !AddWithin(at, Base) ||
                        third > INT32_MAX) {
                        throw Damaged("a cross-reference entry out of range", stream.Offset);
                    }
                    entry.Type = TXRefEntry::TType::InFile;
                    entry.Offset = at;
                    entry.GenerationOrIndex = static_cast<int32_t>(third);
                } else if (type == 2) {
                    if (second == 0 || second > INT32_MAX || third > INT32_MAX) {
                        throw Damaged("a cross-reference entry out of range", stream.Offset);
                    }
                    entry.Type = TXRefEntry::TType::InStream;
                    entry.Offset = static_cast<int64_t>(second);
                    entry.GenerationOrIndex = static_cast<int32_t>(third);
                } else if (type != 0) {
                    throw Damaged("a cross-reference entry of an unknown type", stream.Offset);
                }
                if (type == 0) {
                    free.Add(number);
                } else {
                    free.Flush();
                    Use(entries, number, entry);
                }
            }
        }
        free.Flush();
    }

    // The newest section that names an object decides.
    std::vector<TXRefEntry> Merge(const std::vector<TSection>& sections) {
        size_t listed = 0;
        int64_t highest = -1;
        for (const TSection& section : sections) {
            for (const TSubsection& subsection : section.Table) {
                listed += static_cast<size_t>(subsection.Count);
                if (subsection.Count > 0) {
                    highest = std::max<int64_t>(highest,
                                                int64_t{subsection.First} + subsection.Count - 1);
                }
            }
            if (section.Stream) {
                listed += section.Stream->Total;
                for (auto [first, count] : section.Stream->Ranges) {
                    if (count > 0) {
                        highest = std::max<int64_t>(highest, first + count - 1);
                    }
                }
            }
        }
        // Numbers far past the entries listed: no sound file has them.
        if (highest >= 0 && static_cast<uint64_t>(highest) > MostObjectNumberFor(listed)) {
            throw TDamagedFile(File.Name() + ": object numbers far past the objects listed");
        }
        TXRefEntries entries(
            static_cast<int32_t>(std::clamp<int64_t>(highest, 0, MaxObjectNumber)));
        std::vector<std::pair<int64_t, int64_t>> free; // a section's free runs
        for (const TSection& section : sections) {
            free.clear();
            for (const TSubsection& subsection : section.Table) {
                ReadEntries(subsection, entries, free);
            }
            if (section.Stream) {
                ReadStreamEntries(*section.Stream, entries);
            }
            for (auto [first, end] : free) {
                entries.Free(first, end);
            }
        }
        return entries.Take();
    }

    TFileWindow& File;
    TInflater& Inflater;
    int64_t Base = 0;
    std::set<int64_t> Streams; // the offsets of the cross-reference streams kept for Merge
};

} // namespace

// The reader lives for this one call; `file` and `inflater` stay the caller's.
TXRefTable ReadXRefTable(TFileWindow& file, TInflater& inflater) {
    return TXRefReader(file, inflater).Read();
}

} // namespace quorvix
