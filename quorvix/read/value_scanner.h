#pragma once

// PDF's object syntax read as text to copy: one value of the big file lexed once into compact
// text with its references left out and listed, for an object that the index takes as it is
// but for its references' numbers. Nothing of it is built as values (TValue) but the few keys
// that the copier must see.

#include "quorvix/pdf/value.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quorvix {

// Where one reference stands in a value's text.
struct TReferenceSite {
    // Not a dictionary's value: an array's item, or the value itself.
    static constexpr size_t NoEntry = static_cast<size_t>(-1);

    size_t At = 0;          // the place in the text where the reference goes
    size_t Entry = NoEntry; // where the key of its dictionary entry starts in the text
    TRef Ref;
};

// One value as text to copy.
struct TValueText {
    // The kind of the value itself (Reference for a value that is one).
    TValue::TKind Kind = TValue::TKind::Null;
    // Its text, compact (a space only where two tokens would run into each other, no comments),
    // each token as it stands in the file, the references left out: each goes at its site.
    std::string Text;
    // In the order they stand.
    std::vector<TReferenceSite> References;
    // The value where it is neither a dictionary nor an array; for a dictionary the values of
    // those of its own keys that a copier must see: /Type, /Parent, /Length, /Filter and
    // /DecodeParms (references as they stand). An array's: an empty array.
    TValue Kept;
    // Where the dictionary's own /Length entry stands in Text, and which references lie in it
    // ([LengthSites, LengthSitesEnd) of References); LengthStart == LengthEnd without one.
    size_t LengthStart = 0;
    size_t LengthEnd = 0;
    size_t LengthSites = 0;
    size_t LengthSitesEnd = 0;
};

// Lexes the one value at `text[at]` (after white space and comments) of the data that ends at
// `end` into `out` (its earlier content dropped), moves `at` past it and returns true: exactly
// what ParseValue (value_parser.h) reads with the same arguments, and read the same way, so that
// a value that ParseValue takes for damage is damage here too (false, `out` and `at`
// undefined). Text of `out` with each reference written at its site, a reference in a
// dictionary entry being a null value left out with its key, reads with ParseValue to the value
// ParseValue reads from the input.
bool ScanValue(const unsigned char* text, size_t end, size_t& at, TValueText& out,
               bool topReference = false);

// Removes the dictionary's own /Length entry from `value` (when it has one), and its references.
void RemoveLength(TValueText& value);

// Appends the text of `value` to `out`, each reference as `replace` gives it: written as
// AppendValue writes a value (pdf/writer.h), a null in a dictionary entry being left out with its
// key. The references are met in the order they stand.
void AppendWithReferences(const TValueText& value, const std::function<TValue(TRef)>& replace,
                          std::string& out);

} // namespace quorvix
