#pragma once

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
    TDictionary dictionary;
    dictionary.Entries = std::move(entries);
    return dictionary;
}
inline TValue Dict(std::vector<TDictionary::TEntry> entries) {
    return TValue::Dictionary(Entries(std::move(entries)));
}

} // namespace quorvix::test
