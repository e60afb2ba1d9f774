#include "quorvix/platform_file.h"

#include <array>

namespace quorvix {
namespace {

// For each step, how many more times it runs before it fails; 0: never.
std::array<int, static_cast<size_t>(TReplacementStep::Count)> Faults{};

} // namespace

void InjectReplacementFault(TReplacementStep step, int nth) {
    Faults[static_cast<size_t>(step)] = nth < 0 ? 0 : nth;
}

bool ReplacementFaultDue(TReplacementStep step) noexcept {
    int& left = Faults[static_cast<size_t>(step)];
    return left > 0 && --left == 0;
}

} // namespace quorvix
