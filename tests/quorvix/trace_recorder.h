#pragma once

// The test program's own trace of the library (quorvix/trace.h): it records the markers hit and
// the reasons for which big files went to qpdf. When the environment names the list of markers
// (TARN_COVERAGE_MARKERS), the run fails at its end unless it hit every listed marker, and unless
// the list names exactly the markers of the library's sources.

#include <string>
#include <vector>

namespace quorvix::test {

// The reasons given since the last call, oldest first; the record is emptied.
std::vector<std::string> TakeQpdfReasons();

// What the repair of damaged files handed qpdf's parser since the last call.
struct TRepairParses {
    size_t Values = 0; // parses
    size_t Bytes = 0;  // bytes handed to them, in all
};

// The repair's parses since the last call; the count starts again.
TRepairParses TakeRepairParses();

} // namespace quorvix::test
