#pragma once

// The library's own model of PDF objects, for what it reads from the big file and what it
// writes into the index file: small tagged values, a dictionary keeping its keys in order, and
// references by number. A stream is its dictionary plus where its bytes come from (TObject).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorvix {

// A reference to an indirect object.
struct TRef {
    int32_t Number = 0;
    int32_t Generation = 0;

    bool operator==(const TRef& other) const {
        return Number == other.Number && Generation == other.Generation;
    }
    bool operator!=(const TRef& other) const { return !(*this == other); }
    bool operator<(const TRef& other) const {
        return Number != other.Number ? Number < other.Number : Generation < other.Generation;
    }
};

class TValue;

// A dictionary: its entries in the order they were read or set. Keys are names as their bytes,
// without the slash and with "#xx" decoded ("Type", "Font"). A key is found in constant time on
// average whatever the number of entries: a small dictionary is looked through, a large one keeps
// an index of its keys, hashed with a key of this process's own so that no file can choose keys
// that collide.
class TDictionary {
public:
    using TEntry = std::pair<std::string, TValue>;

    TDictionary() = default;
    // The dictionary of `entries` in their order; of a key given twice the later value stands,
    // in the earlier place.
    explicit TDictionary(std::vector<TEntry> entries);

    // Returns the value of `key`, or null when there is none.
    const TValue* Find(std::string_view key) const;
    TValue* Find(std::string_view key);

    // Returns the value of `key`, or a null value when there is none.
    const TValue& Get(std::string_view key) const;

    // Sets `key` to `value`: in place when the key is there, else appended.
    void Set(std::string key, TValue value);

    // Appends `key` with `value`, for a caller that knows the key is not there yet (one copying
    // the entries of another dictionary); a key given twice is a fault of the caller.
    template <typename TKey, typename TItem> void Append(TKey&& key, TItem&& value);

    // Removes `key`; returns whether it was there. Takes time in the number of entries.
    bool Remove(std::string_view key);

    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    size_t Size() const { return Entries.size(); }
    bool Empty() const { return Entries.empty(); }
    // Makes room for `count` entries.
    void Reserve(size_t count) { Entries.reserve(count); }
    size_t Capacity() const { return Entries.capacity(); }

    std::vector<TEntry>::const_iterator begin() const { return Entries.begin(); }
    std::vector<TEntry>::const_iterator end() const { return Entries.end(); }

    // The same entries in the same order.
    bool operator==(const TDictionary& other) const;

    // The bytes the index of the keys takes on the heap (none for a small dictionary).
    size_t IndexSize() const { return Slots.capacity() * sizeof(uint32_t); }

private:
    // Dictionaries of up to this many entries are looked through, key by key: most are that
    // small, and then no index costs memory or time.
    static constexpr size_t FewKeys = 16;

    // The slot of `key` in Slots: the one holding it, or the free one where it would go.
    size_t SlotOf(std::string_view key) const;
    // Enters Entries[position] into the index, making or growing it as the size asks; throws
    // std::length_error past the entries an index can count.
    void Enter(size_t position);
    void Rebuild();

    std::vector<TEntry> Entries;
    // The index: empty while the dictionary is small, else a power of two of slots, each 0 (free)
    // or an entry's position plus one; at most half of them taken.
    std::vector<uint32_t> Slots;
};

using TArray = std::vector<TValue>;

// One PDF value. A real keeps the text it was written as, so that it is written back as it was
// read; strings and names hold their bytes (a name without its slash, "#xx" decoded).
class TValue {
public:
    enum class TKind : uint8_t {
        Null,
        Boolean,
        Integer,
        Real,
        String,
        Name,
        Array,
        Dictionary,
        Reference
    };

    TValue() = default;

    static TValue Boolean(bool value) { return TValue(value); }
    static TValue Integer(int64_t value) { return TValue(value); }
    // `text` as written in a file: "0.5", "-.25", "12." ...
    static TValue Real(std::string text) { return TValue(TRealText{std::move(text)}); }
    // A real number written with at most `decimals` decimals, without trailing zeros.
    static TValue Real(double value, int decimals = 4);
    static TValue String(std::string bytes) { return TValue(TStringBytes{std::move(bytes)}); }
    // A string that the writer writes in hex whatever its bytes: a document ID, say.
    static TValue HexString(std::string bytes) {
        return TValue(TStringBytes{std::move(bytes), true});
    }
    static TValue Name(std::string bytes) { return TValue(TNameBytes{std::move(bytes)}); }
    static TValue Array(TArray items = {}) {
        return TValue(TShared<TArray>{std::make_shared<TArray>(std::move(items))});
    }
    static TValue Dictionary(TDictionary entries = {}) {
        return TValue(TShared<TDictionary>{std::make_shared<TDictionary>(std::move(entries))});
    }
    static TValue Reference(TRef ref) { return TValue(ref); }

    TKind Kind() const { return static_cast<TKind>(Value.index()); }
    bool IsNull() const { return Kind() == TKind::Null; }
    bool IsBoolean() const { return Kind() == TKind::Boolean; }
    bool IsInteger() const { return Kind() == TKind::Integer; }
    bool IsReal() const { return Kind() == TKind::Real; }
    bool IsNumber() const { return IsInteger() || IsReal(); }
    bool IsString() const { return Kind() == TKind::String; }
    bool IsName() const { return Kind() == TKind::Name; }
    bool IsName(std::string_view name) const { return IsName() && Text() == name; }
    bool IsArray() const { return Kind() == TKind::Array; }
    bool IsDictionary() const { return Kind() == TKind::Dictionary; }
    bool IsReference() const { return Kind() == TKind::Reference; }

    // The value of its kind; calling one for another kind is a fault of the caller.
    bool AsBoolean() const { return std::get<bool>(Value); }
    int64_t AsInteger() const { return std::get<int64_t>(Value); }
    const std::string& RealText() const { return std::get<TRealText>(Value).Text; }
    // The bytes of a string or a name.
    const std::string& Text() const;
    const TArray& Items() const { return *std::get<TShared<TArray>>(Value).Pointer; }
    const TDictionary& Dict() const { return *std::get<TShared<TDictionary>>(Value).Pointer; }
    // The items or entries to change. A copy of an array or dictionary shares its items with
    // the original until either is changed: these make this value's its own first, so that a
    // copy is cheap and a change never shows in another value.
    TArray& EditItems() { return Own(std::get<TShared<TArray>>(Value)); }
    TDictionary& EditDict() { return Own(std::get<TShared<TDictionary>>(Value)); }
    TRef Ref() const { return std::get<TRef>(Value); }

    // Whether a string is to be written in hex.
    bool IsHexString() const;

    // An integer or real as a number; false for anything else, or a real that does not read.
    bool Number(double& value) const;

    // The value of `key` when this is a dictionary, else a null value.
    const TValue& Get(std::string_view key) const;

    bool operator==(const TValue& other) const { return Value == other.Value; }

private:
    struct TRealText {
        std::string Text;
        bool operator==(const TRealText&) const = default;
    };
    struct TStringBytes {
        std::string Bytes;
        bool Hex = false; // how it is written; the same string either way
        bool operator==(const TStringBytes& other) const { return Bytes == other.Bytes; }
    };
    struct TNameBytes {
        std::string Bytes;
        bool operator==(const TNameBytes&) const = default;
    };

    template <typename T> struct TShared {
        std::shared_ptr<T> Pointer;
        bool operator==(const TShared& other) const {
            return Pointer == other.Pointer || *Pointer == *other.Pointer;
        }
    };

    template <typename T> static T& Own(TShared<T>& shared) {
        if (shared.Pointer.use_count() > 1) {
            shared.Pointer = std::make_shared<T>(*shared.Pointer);
        }
        return *shared.Pointer;
    }

    template <typename T> explicit TValue(T value) : Value(std::move(value)) {}

    // In the order of TKind.
    std::variant<std::monostate, bool, int64_t, TRealText, TStringBytes, TNameBytes,
                 TShared<TArray>, TShared<TDictionary>, TRef>
        Value;
};

template <typename TKey, typename TItem> void TDictionary::Append(TKey&& key, TItem&& value) {
    Entries.emplace_back(std::forward<TKey>(key), std::forward<TItem>(value));
    if (Entries.size() > FewKeys) {
        Enter(Entries.size() - 1);
    }
}

// About how many bytes of memory `value` takes, itself and what it holds on the heap: what
// keeping it in a cache counts.
size_t MemorySize(const TValue& value);

// Where the bytes of a stream come from: a span of the big file, copied as it is, or bytes the
// library holds (made by itself, or read through qpdf). Either way they are the stream's data as
// its dictionary's /Filter says, encoded.
struct TStreamData {
    int64_t Offset = -1; // in the file; -1: Bytes holds the data
    int64_t Length = 0;  // of the span in the file
    std::string Bytes;

    bool InFile() const { return Offset >= 0; }
    int64_t Size() const { return InFile() ? Length : static_cast<int64_t>(Bytes.size()); }
};

// An indirect object: its value, and for a stream where its data lies (Value is then the
// stream's dictionary).
struct TObject {
    TRef Ref; // the object's own number
    TValue Value;
    bool IsStream = false;
    TStreamData Data;
};

} // namespace quorvix
