#pragma once

// The library's limits on what a file may hold, shared by every walk of its trees.

namespace quorvix {

// The deepest chain that any walk follows: page tree levels, /Parent chains of pages and form
// fields, name tree levels. A page tree deeper than this gives QUORVIX_E_LIMITS; other chains
// are followed this far and no further.
constexpr int MaxTreeDepth = 4096;

} // namespace quorvix
