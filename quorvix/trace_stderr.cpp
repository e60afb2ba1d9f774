// A developer's build (TARN_QUORVIX_TRACE=ON): markers and reasons on stderr, one line each.
#include "quorvix/trace.h"

#include <cstdio>

namespace quorvix::trace {

void Hit(const char* marker) noexcept {
    (void)std::fprintf(stderr, "quorvix: branch: %s\n", marker);
}

void GoesToQpdf(const std::string& reason) noexcept {
    (void)std::fprintf(stderr, "quorvix: to qpdf: %s\n", reason.c_str());
}

// One line a value would bury the markers: the repair's parses are for the tests to count.
void RepairParses(size_t) noexcept {}

} // namespace quorvix::trace
