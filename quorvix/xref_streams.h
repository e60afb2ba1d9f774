#pragma once

#include "quorvix/flate.h"

#include <memory>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <vector>

namespace quorvix {

// Learns where the objects of the file lie from its own cross-reference streams, the newest
// section first and down the /Prev chain, instead of from a copy of qpdf's whole table: fills
// `streamOf` so that `streamOf[n]` is the number of the object stream holding object n
// (generation 0), or 0 when object n lies elsewhere. Returns false, `streamOf` then being
// unusable, when qpdf warned at opening, the file is hybrid or has plain tables, anything about
// its streams is unusual, or the newest section is not the one qpdf took the trailer from: qpdf's
// table knows better then. The position of `input` is left as it was found.
bool ReadObjectStreamMap(QPDF& source, const std::shared_ptr<InputSource>& input,
                         TInflater& inflater, std::vector<int>& streamOf);

} // namespace quorvix
