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

// The largest object number and generation a PDF file may use (PDF's own limits).
constexpr int64_t MaxObjectNumber = 8388607;
constexpr int64_t MaxGeneration = 65535;

// The highest object number a cross-reference table of `listed` entries may name: sound files
// number their objects densely, and the table read is as long as its highest number.
constexpr uint64_t MostObjectNumberFor(uint64_t listed) {
    return 8 * listed + 65536;
}

// The most cross-reference sections followed through /Prev: no sound file has more updates.
constexpr size_t MaxXRefSections = 4096;
// The most a cross-reference stream may hold, raw or decoded.
constexpr size_t MaxXRefData = size_t{1} << 28;

// The deepest nesting of /Length reads and object stream decodings: a stream's /Length in an
// object stream whose /Length is indirect too is as deep as sound files go.
constexpr int MaxStreamNesting = 8;

// The most offsets reserved ahead for an object stream's /N, which the file claims.
constexpr int64_t MaxOffsetsReserved = 100000;

// The largest file rebuilt: the rebuild holds the file in memory, and then the rebuilt file.
constexpr size_t MaxRebuiltFile = size_t{512} << 20;
// What the objects taken from object streams may add to a rebuilt file, beyond its own size.
constexpr size_t MaxGrowthBeyondFile = size_t{16} << 20;

// The most entries read of the page label tree, and items of the outline: far past any real
// document's, and a bound on the work a crafted one costs.
constexpr size_t MaxPageLabelEntries = 1000000;
constexpr size_t MaxOutlineItems = 1000000;

// The most distinct names one content stream may mention, and the longest name, before its use
// is given up as unknown (no real content comes near either; a crafted one could fill memory).
constexpr size_t MaxContentNames = size_t{1} << 16;
constexpr size_t MaxContentNameLength = size_t{1} << 12;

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
