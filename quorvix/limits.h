#pragma once

// The library's limits on what a file may hold, shared by every walk of its trees, and the
// arithmetic on numbers read from a file.

#include <cstddef>
#include <cstdint>

namespace quorvix {

// The deepest chain that any walk follows: page tree levels, /Parent chains of pages and form
// fields, name tree levels. A page tree deeper than this gives QUORVIX_E_LIMITS; other chains
// are followed this far and no further.
constexpr int MaxTreeDepth = 4096;

// The most an object stream may hold once decoded. Producers write a hundred or two small objects
// a stream, a few hundred kilobytes; anything past this is a file made to cost.
constexpr size_t MaxObjectStreamSize = size_t{32} << 20;

// Adds `b` to `a`, both numbers from the file, unless the sum leaves int64_t: returns false then
// and leaves `a` as it was.
inline bool AddWithin(int64_t& a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return false;
    }
    a = sum;
    return true;
}

} // namespace quorvix
