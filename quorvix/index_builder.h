#pragma once

#include "quorvix/object_reader.h"
#include "quorvix/page_tree.h"

#include <qpdf/QPDF.hh>
#include <string>

namespace quorvix::qpdf_model {

// What is drawn on every index page and where its link leads.
struct TIndexStamp {
    std::string LinkText;    // UTF-8; empty: no text, no link
    int Position = 1;        // 1 top left ... 6 bottom right
    int TextColour = 1;      // 1 black ... 7 yellow
    std::string BigFileName; // the big file's name, relative to the index file
};

// Builds the index document in `index` (an empty PDF) from the pages of `run` of `source`:
// each page with what it reaches and nothing of the pages left out, its resources cut down to
// what its content uses, links and navigation carried over, and the stamp. Navigation is looked
// up through `reader`.
void BuildIndex(QPDF& source, TObjectReader& reader, QPDF& index, const TPageRun& run,
                const TIndexStamp& stamp);

} // namespace quorvix::qpdf_model
