// The library as shipped: markers and reasons go nowhere.
#include "quorvix/trace.h"

namespace quorvix::trace {

void Hit(const char*) noexcept {}

void GoesToQpdf(const std::string&) noexcept {}

void RepairParses(size_t) noexcept {}

} // namespace quorvix::trace
