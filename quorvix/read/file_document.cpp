#include "quorvix/read/file_document.h"

#include "quorvix.h"
#include "quorvix/error.h"
#include "quorvix/limits.h"
#include "quorvix/pdf/pdf_syntax.h"
#include "quorvix/read/file_window.h"
#include "quorvix/read/flate.h"
#include "quorvix/read/indirect_object.h"
#include "quorvix/read/stream_decoder.h"
#include "quorvix/read/value_parser.h"
#include "quorvix/read/value_scanner.h"
#include "quorvix/read/xref_reader.h"
#include "quorvix/recent_cache.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvix {
namespace {

// The decoded object streams kept, by the bytes of their data. A cache holds one to two of its
// budgets (TRecentCache). Larger ones buy little: 400 pages of nav-20000 (links to named
// destinations all over the file) take 2.30 G instructions with 2 MiB here and 2 MiB of parsed
// objects, 2.21 G with 3 and 4 MiB, at 33.7 against 38.3 MiB at the peak; octave 648 M against
// 616 M, at 22.2 against 24.4 MiB.
constexpr size_t StreamBudget = size_t{2} << 20;
// The budget grows when a stream let go is needed again, as when the objects of a run lie in a
// few streams larger than the budget, used in turn: up to what holds three of the largest the
// library reads (and six at the most that the cache holds).
constexpr size_t StreamCeiling = 3 * MaxObjectStreamSize;

// One object stream, decoded.
struct TObjectStream {
    std::string Data;
    size_t First = 0;
    std::vector<std::pair<int32_t, size_t>> Offsets; // object number, offset after First
};

// A version "1.7" as a number that orders versions (1007), or -1 for a text that is none.
int64_t VersionOrder(const std::string& text) {
    int major = 0;
    int minor = 0;
    const char* end = text.data() + text.size();
    auto [dot, majorError] = std::from_chars(text.data(), end, major);
    if (majorError != std::errc() || dot == end || *dot != '.') {
        return -1;
    }
    auto [stop, minorError] = std::from_chars(dot + 1, end, minor);
    if (minorError != std::errc() || stop != end || major < 0 || minor < 0) {
        return -1;
    }
    return int64_t{major} * 100000 + minor;
}

// What parsed objects the reader keeps: those a run of a few hundred pages reads again and again
// (pages, annotations, destinations, page tree nodes), within this many bytes of memory. A copy
// of a kept value shares its arrays and dictionaries, so reading one again costs little.
constexpr size_t ParsedBudget = size_t{2} << 20;
// An object dearer than that budget would push out all the others; the last one read is kept on
// its own, up to this cost: a flat page tree's one node of 50,000 kids (about 2.5 MiB) is read
// again and again while the run is found.
constexpr size_t DearCeiling = size_t{64} << 20;

} // namespace

struct TFileDocument::TState {
    TState(TFileDocument& owner, TReadOnlyFile& file, std::string name)
        : Owner(owner), Window(file, std::move(name)) {}

    // The entry of object `ref`, or null when the file has no such object.
    const TXRefEntry* EntryOf(TRef ref) const;
    TObject ReadInFile(TRef ref, int64_t offset);
    TValue ReadInStream(int32_t number, int32_t streamNumber, int32_t index);
    void ReadTextInStream(int32_t number, int32_t streamNumber, int32_t index, TValueText& out);
    // The object stream `streamNumber`, decoded, and where object `number`, its `index`th,
    // starts in its data.
    std::pair<const TObjectStream*, size_t> FindInStream(int32_t number, int32_t streamNumber,
                                                         int32_t index);
    TDamagedFile DamagedInStream(int32_t number, int32_t streamNumber, const std::string& why);
    // The value of a stream's /Length given as a reference, for ReadIndirectObject.
    int64_t LengthOf(TRef length);
    TObjectStream DecodeObjectStream(int32_t streamNumber);

    TFileDocument& Owner;
    TFileWindow Window;
    TInflater Inflater;
    TXRefTable Table;
    TRecentCache<int32_t, TObjectStream> Streams{StreamBudget, StreamCeiling};
    TRecentCache<int32_t, TObject> Parsed{ParsedBudget};
    std::set<int32_t> DearOnce;                      // dear objects read once so far
    std::optional<std::pair<int32_t, TObject>> Dear; // the dear one kept
    // How many reads of a /Length, or decodings of an object stream, stand on the stack: a file
    // whose stream needs itself to be read is damaged, not a loop without end.
    int Nesting = 0;
    std::vector<int32_t> Decoding; // the object streams being decoded
};

// Counts one more step of nesting while it lives.
struct TNested {
    explicit TNested(int& depth) : Depth(++depth) {}
    ~TNested() { --Depth; }
    TNested(const TNested&) = delete;
    TNested& operator=(const TNested&) = delete;
    int& Depth;
};

TFileDocument::TFileDocument(TReadOnlyFile& file, std::string name)
    : State(std::make_unique<TState>(*this, file, std::move(name))) {
    State->Table = ReadXRefTable(State->Window, State->Inflater);
    if (State->Table.Trailer.Has("Encrypt")) {
        throw TEncryptedFile(State->Window.Name() + ": encrypted, for qpdf to read");
    }
}

TFileDocument::~TFileDocument() = default;

const TDictionary& TFileDocument::Trailer() const {
    return State->Table.Trailer;
}

std::string TFileDocument::Version() {
    std::string version = State->Table.HeaderVersion;
    TValue catalogVersion = ResolveKey(Catalog(), "Version");
    if (catalogVersion.IsName() && VersionOrder(catalogVersion.Text()) > VersionOrder(version)) {
        version = catalogVersion.Text();
    }
    return version;
}

TObject TFileDocument::Read(TRef ref) {
    TObject object;
    object.Ref = ref;
    const TXRefEntry* found = State->EntryOf(ref);
    if (found == nullptr) {
        return object;
    }
    const TXRefEntry& entry = *found;
    if (const TObject* known = State->Parsed.Find(ref.Number)) {
        return *known;
    }
    if (State->Dear && State->Dear->first == ref.Number) {
        return State->Dear->second;
    }
    if (entry.Type == TXRefEntry::TType::InFile) {
        object = State->ReadInFile(ref, entry.Offset);
    } else {
        object.Value = State->ReadInStream(ref.Number, static_cast<int32_t>(entry.Offset),
                                           entry.GenerationOrIndex);
    }
    // An object dearer than the whole budget does not go into the cache, where it would push out
    // all the others: it is kept on its own (DearCeiling).
    size_t cost = 64 + sizeof(TObject) + MemorySize(object.Value);
    if (cost <= ParsedBudget) {
        State->Parsed.Add(ref.Number, object, cost);
    } else if (cost <= DearCeiling) {
        State->Dear.emplace(ref.Number, object);
    }
    return object;
}

const TXRefEntry* TFileDocument::TState::EntryOf(TRef ref) const {
    const std::vector<TXRefEntry>& entries = Table.Entries;
    if (ref.Number <= 0 || static_cast<size_t>(ref.Number) >= entries.size()) {
        return nullptr;
    }
    const TXRefEntry& entry = entries[static_cast<size_t>(ref.Number)];
    if (entry.Type == TXRefEntry::TType::Free ||
        (entry.Type == TXRefEntry::TType::InFile && entry.GenerationOrIndex != ref.Generation) ||
        (entry.Type == TXRefEntry::TType::InStream && ref.Generation != 0)) {
        return nullptr;
    }
    return &entry;
}

bool TFileDocument::HoldsValue(TRef ref) {
    return State->EntryOf(ref) != nullptr && ((State->Dear && State->Dear->first == ref.Number) ||
                                              State->Parsed.Find(ref.Number) != nullptr);
}

bool TFileDocument::ReadText(TRef ref, TObjectText& out) {
    out = TObjectText{};
    out.Object.Ref = ref;
    const TXRefEntry* found = State->EntryOf(ref);
    if (found == nullptr) {
        out.Text.Text = "null";
        return true;
    }
    const TXRefEntry& entry = *found;
    if (entry.Type == TXRefEntry::TType::InFile) {
        out = ReadIndirectObjectText(State->Window, entry.Offset, &ref,
                                     [this](TRef length) { return State->LengthOf(length); });
        return true;
    }
    State->ReadTextInStream(ref.Number, static_cast<int32_t>(entry.Offset), entry.GenerationOrIndex,
                            out.Text);
    out.Object.Value = std::move(out.Text.Kept);
    out.Text.Kept = TValue();
    return true;
}

TObject TFileDocument::TState::ReadInFile(TRef ref, int64_t offset) {
    return ReadIndirectObject(Window, offset, &ref,
                              [this](TRef length) { return LengthOf(length); });
}

int64_t TFileDocument::TState::LengthOf(TRef length) {
    TNested nested(Nesting);
    if (Nesting > MaxStreamNesting) {
        return -1;
    }
    TObject object = Owner.Read(length);
    return !object.IsStream && object.Value.IsInteger() && object.Value.AsInteger() >= 0
               ? object.Value.AsInteger()
               : -1;
}

TDamagedFile TFileDocument::TState::DamagedInStream(int32_t number, int32_t streamNumber,
                                                    const std::string& why) {
    return TDamagedFile(Window.Name() + ": object " + std::to_string(number) + " 0 " + why +
                        " (object stream " + std::to_string(streamNumber) + ")");
}

std::pair<const TObjectStream*, size_t>
TFileDocument::TState::FindInStream(int32_t number, int32_t streamNumber, int32_t index) {
    const TObjectStream* stream = Streams.Find(streamNumber);
    if (stream == nullptr) {
        TObjectStream decoded = DecodeObjectStream(streamNumber);
        size_t cost = decoded.Data.size() + decoded.Offsets.size() * sizeof(decoded.Offsets[0]);
        stream = &Streams.Add(streamNumber, std::move(decoded), cost);
    }
    auto at = static_cast<size_t>(index);
    if (index < 0 || at >= stream->Offsets.size() || stream->Offsets[at].first != number) {
        throw DamagedInStream(number, streamNumber, "not where its entry says");
    }
    return {stream, stream->First + stream->Offsets[at].second};
}

TValue TFileDocument::TState::ReadInStream(int32_t number, int32_t streamNumber, int32_t index) {
    auto [stream, start] = FindInStream(number, streamNumber, index);
    TValue value;
    if (!ParseValue(reinterpret_cast<const unsigned char*>(stream->Data.data()),
                    stream->Data.size(), start, value, true) ||
        value.IsReference()) {
        throw DamagedInStream(number, streamNumber, "does not read");
    }
    return value;
}

void TFileDocument::TState::ReadTextInStream(int32_t number, int32_t streamNumber, int32_t index,
                                             TValueText& out) {
    auto [stream, start] = FindInStream(number, streamNumber, index);
    if (!ScanValue(reinterpret_cast<const unsigned char*>(stream->Data.data()), stream->Data.size(),
                   start, out, true) ||
        out.Kind == TValue::TKind::Reference) {
        throw DamagedInStream(number, streamNumber, "does not read");
    }
}

TObjectStream TFileDocument::TState::DecodeObjectStream(int32_t streamNumber) {
    auto damaged = [&](const std::string& why) {
        return TDamagedFile(Window.Name() + ": object stream " + std::to_string(streamNumber) +
                            " " + why);
    };
    const std::vector<TXRefEntry>& entries = Table.Entries;
    auto slot = static_cast<size_t>(streamNumber);
    if (slot >= entries.size() || entries[slot].Type != TXRefEntry::TType::InFile) {
        throw damaged("is not in the file");
    }
    TNested nested(Nesting);
    if (Nesting > MaxStreamNesting ||
        std::find(Decoding.begin(), Decoding.end(), streamNumber) != Decoding.end()) {
        throw damaged("needs itself to be read");
    }
    Decoding.push_back(streamNumber);
    struct TDone {
        std::vector<int32_t>& Streams;
        ~TDone() { Streams.pop_back(); }
    } done{Decoding};
    TObject object = Owner.Read(TRef{streamNumber, 0});
    const TValue& dict = object.Value;
    const TValue& n = dict.Get("N");
    const TValue& first = dict.Get("First");
    if (!object.IsStream || !dict.Get("Type").IsName("ObjStm") || !n.IsInteger() ||
        !first.IsInteger() || n.AsInteger() < 0 || first.AsInteger() < 0) {
        throw damaged("is not one");
    }
    bool exceeded = false;
    std::optional<std::string> data = Owner.Decoded(object, MaxObjectStreamSize, &exceeded);
    if (exceeded) {
        throw TQuorvixError(QUORVIX_E_LIMITS);
    }
    if (!data) {
        throw damaged("does not decode");
    }
    TObjectStream stream;
    stream.Data = std::move(*data);
    if (static_cast<uint64_t>(first.AsInteger()) > stream.Data.size()) {
        throw damaged("has a /First past its data");
    }
    stream.First = static_cast<size_t>(first.AsInteger());
    if (!ReadObjectStreamOffsets(reinterpret_cast<const unsigned char*>(stream.Data.data()),
                                 stream.Data.size(), stream.First, n.AsInteger(), stream.Offsets)) {
        throw damaged("has a list of objects that does not read");
    }
    return stream;
}

void TFileDocument::RawData(const TObject& stream, std::string& out) {
    if (!stream.IsStream) {
        return;
    }
    if (stream.Data.InFile()) {
        State->Window.Append(stream.Data.Offset, stream.Data.Length, out);
    } else {
        out += stream.Data.Bytes;
    }
}

std::optional<std::string> TFileDocument::Decoded(const TObject& stream, size_t limit,
                                                  bool* exceeded) {
    if (!stream.IsStream) {
        return std::nullopt;
    }
    // A reference in /Filter or /DecodeParms, or in their arrays, is read first.
    TValue filter = ResolveWithItems(stream.Value.Get("Filter"));
    TValue parameters = ResolveWithItems(stream.Value.Get("DecodeParms"));
    if ((filter.IsNull() || (filter.IsArray() && filter.Items().empty())) &&
        static_cast<uint64_t>(stream.Data.Size()) > limit) {
        if (exceeded != nullptr) {
            *exceeded = true;
        }
        return std::nullopt;
    }
    std::string raw;
    RawData(stream, raw);
    return DecodeStreamData(State->Inflater, raw, filter, parameters, limit, exceeded);
}

} // namespace quorvix
