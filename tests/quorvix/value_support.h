/*
 * Builds PDF values in few words for test tables, and puts dictionaries into one key order so that
 * two values can be compared whatever order their keys were written in.
 */
#pragma once

#include <algorithm>
#include <utility>

#include "quorvix/pdf/value.h"

#include <string>
#include <utility>
#include <vector>

namespace quorvix::test {

// Short names for values of the library's model, for tables of cases.
inline TValue Name(std::string bytes) {
    return TValue::Name(std::move(bytes));
}
inline TValue String(std::string bytes) {
    return TValue::String(std::move(bytes));
}
inline TValue Int(int64_t value) {
    return TValue::Integer(value);
}
inline TValue Ref(int32_t number, int32_t generation = 0) {
    return TValue::Reference(TRef{number, generation});
}
inline TDictionary Entries(std::vector<TDictionary::TEntry> entries) {
    return TDictionary(std::move(entries));
}
inline TValue Dict(std::vector<TDictionary::TEntry> entries) {
    return TValue::Dictionary(Entries(std::move(entries)));
}

// `value` with the keys of every dictionary in it sorted, as qpdf holds them.
inline TValue SortedKeys(TValue value) {
    // Arrays are changed in place and dictionaries rebuilt, each recursing into its items; any
    // other value, a reference included, comes back as it is.
    if (value.IsArray()) {
        for (TValue& item : value.EditItems()) {
            item = SortedKeys(std::move(item));
        }
    } else if (value.IsDictionary()) {
        // Works on a copy of the entries, so the old dictionary stays intact until it is replaced
        // below. Keys /B, /A come out as /A, /B; the order of equal keys is unspecified, since
        // std::sort is not stable.
        std::vector<TDictionary::TEntry> entries(value.Dict().begin(), value.Dict().end());
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        TDictionary sorted;
        for (auto& [key, item] : entries) {
            sorted.Append(std::move(key), SortedKeys(std::move(item)));
        }
        value = TValue::Dictionary(std::move(sorted));
    }
    return value;
}

} // namespace quorvix::test
