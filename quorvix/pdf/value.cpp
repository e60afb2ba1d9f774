/*
 * Builds, searches, compares and measures the in-memory PDF values. A dictionary keeps its pairs
 * in one ordered vector; once that outgrows a small size, a second vector of hashed slots points
 * back into it by position. Lookups go through Find, which scans or probes depending on whether
 * that index exists, and any change that shifts positions must rebuild the index before the next
 * lookup. Numbers are turned into text and back without the locale, and memory is counted
 * recursively through nested arrays and dictionaries.
 */
#include "quorvix/pdf/value.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quorvix {
namespace {

// The Get methods return references to this one object on a miss, so it has to outlive every
// caller's use of them.
const TValue NullValue;

} // namespace

namespace {

// Has to be a power of two: Rebuild only doubles it, and SlotOf turns a hash into a slot with a
// mask of size minus one.
constexpr size_t FewestSlots = 64;

// `bits` must be 1 to 63, since a shift by 64 is undefined.
uint64_t RotateLeft(uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

struct TSipState {
    uint64_t V0, V1, V2, V3;
    void Round() {
        V0 += V1;
        V1 = RotateLeft(V1, 13) ^ V0;
        V0 = RotateLeft(V0, 32);
        V2 += V3;
        V3 = RotateLeft(V3, 16) ^ V2;
        V0 += V3;
        V3 = RotateLeft(V3, 21) ^ V0;
        V2 += V1;
        V1 = RotateLeft(V1, 17) ^ V2;
        V2 = RotateLeft(V2, 32);
    }
};

// The hash key of this process, drawn once: a file cannot know it, so it cannot pick keys that
// all land in one slot.
struct THashKey {
    THashKey() {
        try {
            std::random_device device;
            K0 = (uint64_t{device()} << 32) ^ device();
            K1 = (uint64_t{device()} << 32) ^ device();
        } catch (const std::exception&) {
            // no source of entropy: the clock and an address, which a file cannot know either
            K0 = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            K1 = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)) * 0x9E3779B97F4A7C15u;
        }
    }
    uint64_t K0 = 0;
    uint64_t K1 = 0;
};

// SipHash-1-3 of `bytes` under the process's key.
uint64_t KeyHash(std::string_view bytes) {
    // Made on the first call and fixed from then on; slots filled under one key could not be found
    // under another.
    static const THashKey key;
    TSipState state{key.K0 ^ 0x736f6d6570736575u, key.K1 ^ 0x646f72616e646f6du,
                    key.K0 ^ 0x6c7967656e657261u, key.K1 ^ 0x7465646279746573u};
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    for (; left >= 8; left -= 8, at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, at, 8); // in the machine's byte order: either hashes as well
        state.V3 ^= word;
        state.Round();
        state.V0 ^= word;
    }
    // The final word carries the length's low byte on top and the 0 to 7 leftover bytes below. For
    // 10 bytes, the loop eats 8, the last 2 fill bits 0 to 15, and the top byte is 10.
    uint64_t last = uint64_t{bytes.size() & 0xFF} << 56;
    for (size_t i = 0; i < left; ++i) {
        last |= uint64_t{at[i]} << (8 * i);
    }
    state.V3 ^= last;
    state.Round();
    state.V0 ^= last;
    state.V2 ^= 0xFF;
    state.Round();
    state.Round();
    state.Round();
    return state.V0 ^ state.V1 ^ state.V2 ^ state.V3;
}

} // namespace

// Goes through Set rather than Append so that repeated keys merge: A=1, B=2, A=3 gives A=3, B=2.
TDictionary::TDictionary(std::vector<TEntry> entries) {
    Entries.reserve(entries.size());
    for (TEntry& entry : entries) {
        Set(std::move(entry.first), std::move(entry.second));
    }
}

// Linear probing from the hashed slot, wrapping at the end. Slots must not be empty, or the mask
// is meaningless, and must hold a free slot, or the search for an absent key would never stop;
// keeping at most half of them taken ensures that.
size_t TDictionary::SlotOf(std::string_view key) const {
    const size_t mask = Slots.size() - 1;
    size_t slot = static_cast<size_t>(KeyHash(key)) & mask;
    while (Slots[slot] != 0 && Entries[Slots[slot] - 1].first != key) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

// The returned pointer goes into Entries, so appending or removing an entry can invalidate it.
const TValue* TDictionary::Find(std::string_view key) const {
    if (Slots.empty()) {
        for (const TEntry& entry : Entries) {
            if (entry.first == key) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    uint32_t taken = Slots[SlotOf(key)];
    return taken != 0 ? &Entries[taken - 1].second : nullptr;
}

TValue* TDictionary::Find(std::string_view key) {
    return const_cast<TValue*>(std::as_const(*this).Find(key));
}

const TValue& TDictionary::Get(std::string_view key) const {
    const TValue* value = Find(key);
    return value != nullptr ? *value : NullValue;
}

void TDictionary::Set(std::string key, TValue value) {
    // Replacing a value leaves the key's position alone, so the index needs no update.
    if (TValue* existing = Find(key)) {
        *existing = std::move(value);
        return;
    }
    Append(std::move(key), std::move(value));
}

void TDictionary::Enter(size_t position) {
    if (Entries.size() <= FewKeys) {
        return;
    }
    // Slots store position plus one in 32 bits. The entry was already appended, so it is taken out
    // again before throwing, leaving entries and index in agreement.
    if (Entries.size() >= UINT32_MAX) {
        Entries.pop_back();
        throw std::length_error("a dictionary of more entries than its index can hold");
    }
    // Rebuild covers the new entry too, hence the return. The 17th entry makes 128 slots (64 is
    // below 4 * 17); these last through 64 entries, and the 65th, as 130 exceeds 128, leads to
    // 512.
    if (Slots.empty() || 2 * Entries.size() > Slots.size()) {
        Rebuild();
        return;
    }
    Slots[SlotOf(Entries[position].first)] = static_cast<uint32_t>(position + 1);
}

void TDictionary::Rebuild() {
    // Old slots are dropped first because their positions may be stale. After a removal down to
    // the small size the index is given up altogether, and Find scans again.
    Slots.clear();
    if (Entries.size() <= FewKeys) {
        Slots.shrink_to_fit();
        return;
    }
    size_t slots = FewestSlots;
    while (slots < 4 * Entries.size()) {
        slots *= 2;
    }
    Slots.assign(slots, 0);
    for (size_t position = 0; position < Entries.size(); ++position) {
        Slots[SlotOf(Entries[position].first)] = static_cast<uint32_t>(position + 1);
    }
}

bool TDictionary::Remove(std::string_view key) {
    // Scans even when there is an index, as erasing shifts the later entries anyway.
    auto it = std::find_if(Entries.begin(), Entries.end(),
                           [&](const TEntry& entry) { return entry.first == key; });
    if (it == Entries.end()) {
        return false;
    }
    Entries.erase(it);
    if (!Slots.empty()) {
        Rebuild(); // the positions after it have moved
    }
    return true;
}

// Order counts: the same pairs in another order compare unequal. The index is derived from the
// entries and is left out.
bool TDictionary::operator==(const TDictionary& other) const {
    return Entries == other.Entries;
}

TValue TValue::Real(double value, int decimals) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    // Not printf: the decimal point is the locale's there, and a program may set one.
    char text[400];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // If the digits do not fit the buffer, the text is left empty and ends up as "0" below.
    std::string result(text, error == std::errc() ? end : text);
    // Only zeros after a point may go; with no decimals, "100" must stay whole. With four, 0.5
    // goes from "0.5000" to "0.5", 2 from "2.0000" to "2", and -0.00001 from "-0.0000" to "-0",
    // then "0".
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0') {
            result.pop_back();
        }
        if (!result.empty() && result.back() == '.') {
            result.pop_back();
        }
    }
    if (result.empty() || result == "-0") {
        // Not `result = "0"`: GCC 12 at -O3 warns of an overlap there that cannot be (-Wrestrict).
        return TValue(TRealText{std::string(1, '0')});
    }
    return TValue(TRealText{std::move(result)});
}

const std::string& TValue::Text() const {
    if (const auto* name = std::get_if<TNameBytes>(&Value)) {
        return name->Bytes;
    }
    // Throws std::bad_variant_access when the value is neither a name nor a string.
    return std::get<TStringBytes>(Value).Bytes;
}

bool TValue::IsHexString() const {
    const auto* string = std::get_if<TStringBytes>(&Value);
    return string != nullptr && string->Hex;
}

// Use `value` only when this returns true: text such as "1x" stores 1 before it is rejected.
// Integers beyond 2^53 may be rounded.
bool TValue::Number(double& value) const {
    if (IsInteger()) {
        value = static_cast<double>(AsInteger());
        return true;
    }
    if (!IsReal()) {
        return false;
    }
    // PDF reals: an optional sign, digits with at most one point, no exponent.
    // Not strtod, whose decimal point is the locale's.
    const std::string& text = RealText();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus, so the plus is skipped here.
    if (begin != end && *begin == '+') {
        ++begin;
    }
    auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    // The whole text has to be consumed, and the finite check turns away "inf" and "nan", which
    // std::from_chars accepts.
    return error == std::errc() && stop == end && std::isfinite(value);
}

const TValue& TValue::Get(std::string_view key) const {
    // A non-dictionary answers like a missing key, so nested lookups can be chained without
    // checking each step.
    return IsDictionary() ? Dict().Get(key) : NullValue;
}

namespace {

// What an array or dictionary takes beside its items: the shared block holding it (counts and
// allocation overhead).
constexpr size_t SharedBlock = 32;

// What a string holds on the heap: nothing while its bytes fit in the string itself.
size_t HeapSize(const std::string& text) {
    // An empty string's capacity is what fits without allocating; the extra byte is the
    // terminator.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

} // namespace

// Contents shared between copies are counted in full for each holder, and a reference counts only
// as itself, without its target.
size_t MemorySize(const TValue& value) {
    size_t size = sizeof(TValue);
    switch (value.Kind()) {
    case TValue::TKind::Real:
        return size + HeapSize(value.RealText());
    case TValue::TKind::String:
    case TValue::TKind::Name:
        return size + HeapSize(value.Text());
    case TValue::TKind::Array: {
        const TArray& items = value.Items();
        // Only the unused capacity is added here, because each item's own sizeof(TValue) comes
        // from the recursive call.
        size += SharedBlock + sizeof(TArray) + (items.capacity() - items.size()) * sizeof(TValue);
        for (const TValue& item : items) {
            size += MemorySize(item);
        }
        return size;
    }
    case TValue::TKind::Dictionary: {
        const TDictionary& entries = value.Dict();
        // A whole TEntry already includes its TValue, which the recursion counts again, so one per
        // used entry is subtracted. With 3 entries in room for 4, that is 4 TEntry less 3 TValue,
        // and the loop adds the 3 back.
        size += SharedBlock + sizeof(TDictionary) +
                entries.Capacity() * sizeof(TDictionary::TEntry) - entries.Size() * sizeof(TValue) +
                entries.IndexSize();
        for (const auto& [key, item] : entries) {
            size += HeapSize(key) + MemorySize(item);
        }
        return size;
    }
    default:
        return size;
    }
}

} // namespace quorvix
