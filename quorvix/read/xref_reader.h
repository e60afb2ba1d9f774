#pragma once

#include "quorvix/pdf/value.h"
#include "quorvix/read/file_window.h"
#include "quorvix/read/xref_entries.h"

#include <cstdint>
#include <vector>

namespace quorvix {

class TInflater;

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
// object decides where it is; the trailer is the newest section's, as it stands. What it costs
// follows what the file holds: the entries go into one table as long as the highest number in
// use, free ones cost nothing past it, and a cross-reference stream that many sections name is
// decoded once. Throws
// TDamagedFile for anything out of order: no header within the first 1024 bytes, no
// "startxref", a section that does not read, a /Prev chain that loops, offsets past the file,
// a trailer without /Root, object numbers in use past PDF's limit or far past the entries listed.
TXRefTable ReadXRefTable(TFileWindow& file, TInflater& inflater);

} // namespace quorvix
