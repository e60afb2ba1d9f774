/*
 * Counts the bits of the affinity mask, or takes the standard library's count when no usable mask
 * comes back.
 */
#include "quorvix/platform/processors.h"

#include <algorithm>
#include <thread>
#ifdef __linux__
#  include <sched.h>
#endif
#ifdef _WIN32
#  include <bit>
#  include <cstdint>
#  include <windows.h>
#endif

namespace quorvix::calls {

int Processors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's mask outgrows cpu_set_t; the fallback below answers then.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
#endif
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // Even a successful call gives a zero mask when the process spans several processor groups.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0) {
        return std::popcount(static_cast<uintptr_t>(process));
    }
#endif
    // hardware_concurrency returns 0 when it cannot tell.
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

} // namespace quorvix::calls
