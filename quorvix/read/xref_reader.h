#pragma once

#include "quorvix/pdf/value.h"
#include "quorvix/read/file_window.h"

#include <cstdint>
#include <vector>

namespace quorvix {

class TInflater;

// Where one object lies, as the newest cross-reference section that lists its number says.
struct TXRefEntry {
    enum class TType : uint8_t { Free, InFile, InStream };
    int64_t Offset = 0; // InFile: in the file (from its first byte); InStream: the stream's number
    // InFile: the object's generation; InStream: its place in the stream (as the third field of
    // a cross-reference stream's entry means either).
    int32_t GenerationOrIndex = 0;
    TType Type = TType::Free;
};

// The file's cross-reference sections merged, and its trailer.
struct TXRefTable {
    std::vector<TXRefEntry> Entries; // by object number; a number past them is free
    TDictionary Trailer;
    int64_t HeaderOffset = 0;  // where "%PDF-" stands: the offsets of the file count from there
    std::string HeaderVersion; // "1.7"
};

// Reads the header of the file, "startxref" near its end, and the cross-reference sections
// from there down the /Prev chain: classic tables (entries of 20 bytes, read in bulk), cross-
// reference streams, and hybrid files (a classic table's /XRefStm: the table's objects in use
// first, then the stream's, then the table's free ones). The newest section that lists an
// object decides where it is; the trailer is the newest section's, as it stands. Throws
// TDamagedFile for anything out of order: no header within the first 1024 bytes, no
// "startxref", a section that does not read, a /Prev chain that loops, offsets past the file,
// a trailer without /Root.
TXRefTable ReadXRefTable(TFileWindow& file, TInflater& inflater);

} // namespace quorvix
