#pragma once

#include <optional>
#include <qpdf/InputSource.hh>
#include <string>

namespace quorvix {

// Rebuilds the object table of the damaged PDF file `input`, for the cases that qpdf's own
// repair leaves without pages: a cross-reference stream that cannot be read or was cut off makes
// qpdf find the objects of the file by their "N G obj", but not the objects kept inside object
// streams, where producers keep the page tree.
//
// Finds every "N G obj" of the file (the last of one number counts), takes the objects of every
// object stream found (/Type /ObjStm, also with a wrong /Length, /N or /First, and as far as a
// cut-off one decodes) as objects of their own, finds the document catalog (the one the last
// trailer names, else the last one found) or, without one, the root of the page tree, for which
// it adds a catalog, and returns the file's bytes followed by those objects, one plain
// cross-reference table over all objects and a trailer: a file that qpdf reads in place of
// `input`. Returns nothing when it finds no page tree, when the file is larger than the rebuild
// handles, or when memory runs out.
//
// Reads `input` from the start (twice) and leaves its position anywhere; never writes to it.
// Never recursive; one pass over the file's bytes, each object stream inflated at most to the
// limit of object streams, and the added objects at most as large as the file itself and 16 MB.
std::optional<std::string> RebuildObjectTable(InputSource& input);

} // namespace quorvix
