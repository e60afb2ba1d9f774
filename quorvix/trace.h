#pragma once

// The library's rare branches and fallbacks made visible. Each carries a marker, listed in
// quorvix/coverage_markers.txt, which the tests' run must hit every one of; and why a big file
// goes to qpdf is told where a test can read it. As shipped the library does nothing with either
// (trace_off.cpp) and writes nothing anywhere; built with TARN_QUORVIX_TRACE=ON (a developer's
// switch, off by default) it writes them to stderr (trace_stderr.cpp). The tests link a recorder
// of their own in place of both, as they link their own file calls.

#include <cstddef>
#include <string>

namespace quorvix::trace {

// Says that the branch `marker` ran (a name of coverage_markers.txt, a string literal).
void Hit(const char* marker) noexcept;

// Says why the big file goes to qpdf: the reader's reason, with where in the file it stopped.
void GoesToQpdf(const std::string& reason) noexcept;

// Says that the repair of a damaged file handed qpdf's parser `bytes` bytes of the file to read
// one value from, so that a test can hold what its passes read against the file's size.
void RepairParses(size_t bytes) noexcept;

} // namespace quorvix::trace

// Marks a rare branch or fallback; `marker` is a string literal of coverage_markers.txt.
#define QUORVIX_COVERAGE(marker) ::quorvix::trace::Hit(marker)
