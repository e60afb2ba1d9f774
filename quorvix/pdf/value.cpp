#include "quorvix/pdf/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace quorvix {
namespace {

const TValue NullValue;

} // namespace

const TValue* TDictionary::Find(std::string_view key) const {
    for (const TEntry& entry : Entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

TValue* TDictionary::Find(std::string_view key) {
    for (TEntry& entry : Entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

const TValue& TDictionary::Get(std::string_view key) const {
    const TValue* value = Find(key);
    return value != nullptr ? *value : NullValue;
}

void TDictionary::Set(std::string key, TValue value) {
    if (TValue* existing = Find(key)) {
        *existing = std::move(value);
        return;
    }
    Entries.emplace_back(std::move(key), std::move(value));
}

bool TDictionary::Remove(std::string_view key) {
    auto it = std::find_if(Entries.begin(), Entries.end(),
                           [&](const TEntry& entry) { return entry.first == key; });
    if (it == Entries.end()) {
        return false;
    }
    Entries.erase(it);
    return true;
}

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
    std::string result(text, error == std::errc() ? end : text);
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
    return std::get<TStringBytes>(Value).Bytes;
}

bool TValue::IsHexString() const {
    const auto* string = std::get_if<TStringBytes>(&Value);
    return string != nullptr && string->Hex;
}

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
    if (begin != end && *begin == '+') {
        ++begin;
    }
    auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    return error == std::errc() && stop == end && std::isfinite(value);
}

const TValue& TValue::Get(std::string_view key) const {
    return IsDictionary() ? Dict().Get(key) : NullValue;
}

namespace {

// What an array or dictionary takes beside its items: the shared block holding it (counts and
// allocation overhead).
constexpr size_t SharedBlock = 32;

// What a string holds on the heap: nothing while its bytes fit in the string itself.
size_t HeapSize(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

} // namespace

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
        size += SharedBlock + sizeof(TArray) + (items.capacity() - items.size()) * sizeof(TValue);
        for (const TValue& item : items) {
            size += MemorySize(item);
        }
        return size;
    }
    case TValue::TKind::Dictionary: {
        const auto& entries = value.Dict().Entries;
        size += SharedBlock + sizeof(TDictionary) +
                entries.capacity() * sizeof(TDictionary::TEntry) - entries.size() * sizeof(TValue);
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
