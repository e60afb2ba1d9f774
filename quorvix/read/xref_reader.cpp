#include "quorvix/read/xref_reader.h"

#include "quorvix/limits.h"
#include "quorvix/pdf_syntax.h"
#include "quorvix/read/document.h"
#include "quorvix/read/indirect_object.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/read/value_parser.h"

#include <algorithm>
#include <cstring>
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
constexpr int64_t EntriesARead = 32768;
constexpr size_t EntrySize = 20;

using TBatch = std::vector<std::pair<int32_t, TXRefEntry>>;

class TXRefReader {
public:
    TXRefReader(TFileWindow& file, TInflater& inflater) : File(file), Inflater(inflater) {}

    TXRefTable Read() {
        TXRefTable table;
        ReadHeader(table);
        Base = table.HeaderOffset;
        std::vector<TBatch> batches;
        std::set<int64_t> seen;
        bool newest = true;
        for (int64_t offset = StartXRef(); offset >= 0;) {
            if (!seen.insert(offset).second) {
                throw Damaged("cross-reference sections whose /Prev chain loops", offset);
            }
            if (seen.size() > MaxXRefSections) {
                throw Damaged("more cross-reference sections than the library reads", offset);
            }
            TDictionary trailer = ReadSection(offset, batches);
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
        Merge(batches, table.Entries);
        return table;
    }

private:
    TDamagedFile Damaged(const std::string& why, int64_t offset) const {
        return TDamagedFile(File.Name() + ": " + why + " at offset " + std::to_string(offset));
    }

    void ReadHeader(TXRefTable& table) {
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

    // Reads the section at `offset`, appends its entries to `batches` in the order they count
    // (newer first) and returns its trailer.
    TDictionary ReadSection(int64_t offset, std::vector<TBatch>& batches) {
        std::string_view start = File.At(offset, 64);
        size_t at = 0;
        while (at < start.size() && IsPdfSpace(static_cast<unsigned char>(start[at]))) {
            ++at;
        }
        if (!IsWordAt(start, at, "xref")) {
            TObject stream = ReadXRefStream(offset, batches.emplace_back());
            return std::move(stream.Value.Dict());
        }
        TBatch inUse;
        TBatch free;
        TDictionary trailer = ReadClassic(offset + static_cast<int64_t>(at) + 4, inUse, free);
        batches.push_back(std::move(inUse));
        const TValue& stream = trailer.Get("XRefStm");
        if (!stream.IsNull()) {
            int64_t streamOffset = stream.IsInteger() ? stream.AsInteger() : -1;
            if (streamOffset < 0 || !AddWithin(streamOffset, Base) || streamOffset >= File.Size()) {
                throw Damaged("an /XRefStm that points nowhere in the file", offset);
            }
            ReadXRefStream(streamOffset, batches.emplace_back());
        }
        batches.push_back(std::move(free));
        return trailer;
    }

    // Reads the subsections of a classic table from `at` (after "xref") and its trailer.
    TDictionary ReadClassic(int64_t at, TBatch& inUse, TBatch& free) {
        for (;;) {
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
            if (line.compare(p, 2, "\r\n") == 0) {
                p += 2;
            } else if (p < line.size() && (line[p] == '\n' || line[p] == '\r')) {
                p += 1;
            } else {
                throw Damaged("a cross-reference subsection that does not read", at);
            }
            at += static_cast<int64_t>(p);
            if (count > (File.Size() - at) / static_cast<int64_t>(EntrySize) ||
                first > INT32_MAX - count) {
                throw Damaged("a cross-reference subsection past the end of the file", at);
            }
            for (int64_t done = 0; done < count;) {
                int64_t part = std::min(EntriesARead, count - done);
                std::string_view entries = File.At(at, static_cast<size_t>(part) * EntrySize);
                if (entries.size() != static_cast<size_t>(part) * EntrySize) {
                    throw Damaged("a cross-reference table past the end of the file", at);
                }
                for (int64_t i = 0; i < part; ++i) {
                    ReadEntry(entries.substr(static_cast<size_t>(i) * EntrySize, EntrySize),
                              static_cast<int32_t>(first + done + i), inUse, free,
                              at + i * static_cast<int64_t>(EntrySize));
                }
                done += part;
                at += part * static_cast<int64_t>(EntrySize);
            }
        }
    }

    // Reads one entry "nnnnnnnnnn ggggg n" and its line end (" \r", " \n" or "\r\n").
    void ReadEntry(std::string_view entry, int32_t number, TBatch& inUse, TBatch& free,
                   int64_t at) {
        int64_t offset = 0;
        int64_t generation = 0;
        bool sound = entry[10] == ' ' && entry[16] == ' ' &&
                     (entry[17] == 'n' || entry[17] == 'f') &&
                     ((entry[18] == ' ' && (entry[19] == '\r' || entry[19] == '\n')) ||
                      (entry[18] == '\r' && entry[19] == '\n'));
        for (size_t i = 0; sound && i < 10; ++i) {
            sound = IsPdfDigit(static_cast<unsigned char>(entry[i]));
            offset = offset * 10 + (entry[i] - '0');
        }
        for (size_t i = 11; sound && i < 16; ++i) {
            sound = IsPdfDigit(static_cast<unsigned char>(entry[i]));
            generation = generation * 10 + (entry[i] - '0');
        }
        if (!sound) {
            throw Damaged("a cross-reference entry that does not read", at);
        }
        TXRefEntry made;
        made.Generation = static_cast<int32_t>(generation);
        if (entry[17] == 'f') {
            free.emplace_back(number, made);
            return;
        }
        made.Type = TXRefEntry::TType::InFile;
        made.Offset = offset + Base;
        inUse.emplace_back(number, made);
    }

    TDictionary ReadTrailer(int64_t at) {
        for (size_t length = 4096;; length *= 4) {
            std::string_view text = File.At(at, length);
            bool whole = static_cast<int64_t>(text.size()) >= File.Size() - at;
            size_t p = 0;
            TValue trailer;
            // What follows the dictionary shows that it was read whole.
            if (ParseValue(reinterpret_cast<const unsigned char*>(text.data()), text.size(), p,
                           trailer) &&
                trailer.IsDictionary() && (p < text.size() || whole)) {
                return std::move(trailer.Dict());
            }
            if (whole || length >= MaxObjectText) {
                throw Damaged("a trailer that does not read", at);
            }
        }
    }

    TObject ReadXRefStream(int64_t offset, TBatch& batch) {
        TObject stream = ReadIndirectObject(File, offset, nullptr, nullptr);
        const TDictionary* dict = stream.Value.IsDictionary() ? &stream.Value.Dict() : nullptr;
        if (!stream.IsStream || dict == nullptr || !dict->Get("Type").IsName("XRef")) {
            throw Damaged("no cross-reference stream", offset);
        }
        const TValue& widths = dict->Get("W");
        const TValue& size = dict->Get("Size");
        if (!widths.IsArray() || widths.Items().size() != 3 || !size.IsInteger() ||
            size.AsInteger() < 0 || size.AsInteger() > INT32_MAX ||
            stream.Data.Length > static_cast<int64_t>(MaxXRefData)) {
            throw Damaged("a cross-reference stream without a sound /W or /Size", offset);
        }
        int w[3] = {0, 0, 0};
        for (size_t i = 0; i < 3; ++i) {
            const TValue& width = widths.Items()[i];
            if (!width.IsInteger() || width.AsInteger() < 0 || width.AsInteger() > 8) {
                throw Damaged("a cross-reference stream without a sound /W", offset);
            }
            w[i] = static_cast<int>(width.AsInteger());
        }
        std::vector<std::pair<int64_t, int64_t>> ranges;
        const TValue& index = dict->Get("Index");
        if (index.IsNull()) {
            ranges.emplace_back(0, size.AsInteger());
        } else if (index.IsArray() && index.Items().size() % 2 == 0) {
            for (size_t i = 0; i < index.Items().size(); i += 2) {
                const TValue& first = index.Items()[i];
                const TValue& count = index.Items()[i + 1];
                if (!first.IsInteger() || !count.IsInteger() || first.AsInteger() < 0 ||
                    count.AsInteger() < 0 || first.AsInteger() > INT32_MAX ||
                    count.AsInteger() > INT32_MAX - first.AsInteger()) {
                    throw Damaged("a cross-reference stream without a sound /Index", offset);
                }
                ranges.emplace_back(first.AsInteger(), count.AsInteger());
            }
        } else {
            throw Damaged("a cross-reference stream without a sound /Index", offset);
        }
        auto entrySize = static_cast<size_t>(w[0] + w[1] + w[2]);
        size_t total = 0;
        for (auto [first, count] : ranges) {
            total += static_cast<size_t>(count);
            if (entrySize == 0 || total > MaxXRefData / entrySize) {
                throw Damaged("a cross-reference stream past the library's limits", offset);
            }
        }
        std::string raw;
        File.Append(stream.Data.Offset, stream.Data.Length, raw);
        std::optional<std::string> decoded = DecodeStreamData(
            Inflater, raw, dict->Get("Filter"), dict->Get("DecodeParms"), MaxXRefData);
        if (!decoded || decoded->size() < total * entrySize) {
            throw Damaged("a cross-reference stream that does not decode", offset);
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
        batch.reserve(total);
        for (auto [first, count] : ranges) {
            for (int64_t i = 0; i < count; ++i) {
                uint64_t type = field(w[0], 1);
                uint64_t second = field(w[1], 0);
                uint64_t third = field(w[2], 0);
                TXRefEntry entry;
                if (type == 1) {
                    auto at = static_cast<int64_t>(second);
                    if (second > static_cast<uint64_t>(INT64_MAX) || !AddWithin(at, Base) ||
                        third > INT32_MAX) {
                        throw Damaged("a cross-reference entry out of range", offset);
                    }
                    entry.Type = TXRefEntry::TType::InFile;
                    entry.Offset = at;
                    entry.Generation = static_cast<int32_t>(third);
                } else if (type == 2) {
                    if (second == 0 || second > INT32_MAX || third > INT32_MAX) {
                        throw Damaged("a cross-reference entry out of range", offset);
                    }
                    entry.Type = TXRefEntry::TType::InStream;
                    entry.Offset = static_cast<int64_t>(second);
                    entry.Index = static_cast<int32_t>(third);
                } else if (type != 0) {
                    throw Damaged("a cross-reference entry of an unknown type", offset);
                }
                batch.emplace_back(static_cast<int32_t>(first + i), entry);
            }
        }
        return stream;
    }

    // The first batch that names an object decides.
    void Merge(const std::vector<TBatch>& batches, std::vector<TXRefEntry>& entries) const {
        size_t listed = 0;
        int32_t highest = -1;
        for (const TBatch& batch : batches) {
            listed += batch.size();
            for (const auto& [number, entry] : batch) {
                highest = std::max(highest, number);
            }
        }
        // Numbers far past the entries listed: no sound file has them.
        if (highest >= 0 && static_cast<size_t>(highest) > MostObjectNumberFor(listed)) {
            throw TDamagedFile(File.Name() + ": object numbers far past the objects listed");
        }
        entries.assign(static_cast<size_t>(highest + 1), TXRefEntry{});
        std::vector<bool> decided(entries.size(), false);
        for (const TBatch& batch : batches) {
            for (const auto& [number, entry] : batch) {
                auto slot = static_cast<size_t>(number);
                if (!decided[slot]) {
                    decided[slot] = true;
                    entries[slot] = entry;
                }
            }
        }
    }

    TFileWindow& File;
    TInflater& Inflater;
    int64_t Base = 0;
};

} // namespace

TXRefTable ReadXRefTable(TFileWindow& file, TInflater& inflater) {
    return TXRefReader(file, inflater).Read();
}

} // namespace quorvix
