#pragma once

// PDF's object syntax read into the library's own values (TValue): what the library's reader
// parses from the big file and from its object streams.

#include "quorvix/pdf/value.h"

#include <cstddef>

namespace quorvix {

// The deepest nesting of arrays and dictionaries read.
constexpr int MaxValueDepth = 100;

// Parses the one value at `text[at]` (after white space and comments) of the data that ends at
// `end`, moves `at` to the first byte after it, and returns true. A token running into `end`
// ends there: pass as `end` the end of all the data (of an object stream, say), and when reading
// a window of a file, check what follows the value.
//
// Reads integers (64 bits), reals (kept as written), names ("#xx" decoded), literal strings
// (escapes, line continuations, a line end read as one LF), hex strings (an odd last digit read
// as followed by 0), arrays, dictionaries (keys in the order they stand; a key whose value is null
// is left out, as PDF reads it), true, false, null and references "N G R", in containers and, with
// `topReference`, as the value itself.
//
// Returns false, leaving `value` and `at` undefined, for anything a careful reader would warn
// about or read in more than one way: tokens that are none of those, keywords ("endobj",
// "stream", "R" alone, ...), a dictionary key that is no name, a key given twice or without a
// value, an integer out of range, a reference to object 0 or with a sign, "#" not followed by two
// hex digits (or "#00") in a name, braces, a vertical tab outside a string, nesting deeper than
// MaxValueDepth, the data ending inside the value. The library's reader takes such a file for a
// damaged one.
bool ParseValue(const unsigned char* text, size_t end, size_t& at, TValue& value,
                bool topReference = false);

} // namespace quorvix
