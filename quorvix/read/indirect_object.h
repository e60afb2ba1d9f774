#pragma once

#include "quorvix/pdf/value.h"
#include "quorvix/read/document.h"
#include "quorvix/read/file_window.h"

#include <cstdint>
#include <functional>

namespace quorvix {

// The most text an object's value may take (a stream's data aside): the biggest of real files
// (a name dictionary of 100,000 destinations, a font's widths) take a few MB. Past it, a file is
// read as damaged rather than read whole into memory.
constexpr size_t MaxObjectText = size_t{64} << 20;

// Returns the value of a stream's /Length given as the reference `ref`: a non-negative integer,
// or -1 when it is none.
using TLengthOf = std::function<int64_t(TRef ref)>;

// Reads the indirect object that starts at `offset` of the file: "N G obj" (with N G `expected`
// unless that is null), its value and "endobj"; for a stream, its dictionary, "stream" and one
// line end (CR LF or LF), the span of its data by /Length (direct, or a reference read through
// `lengthOf`), and "endstream" after the data and maybe white space. Throws TDamagedFile for
// anything else (any value ParseValue does not read, a reference as the object itself, a stream
// data span that leaves the file, a value longer than MaxObjectText, ...), naming the file and the
// offset.
TObject ReadIndirectObject(TFileWindow& file, int64_t offset, const TRef* expected,
                           const TLengthOf& lengthOf);

// Reads the same object as ReadIndirectObject does, for the same files, throwing as it throws,
// but its value lexed as text to copy (ScanValue, value_scanner.h).
TObjectText ReadIndirectObjectText(TFileWindow& file, int64_t offset, const TRef* expected,
                                   const TLengthOf& lengthOf);

} // namespace quorvix
