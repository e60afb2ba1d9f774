// A program that imports Quorvix from Quorvix.dll and says so first thing when it runs. Its test
// runs it where no Quorvix.dll is to be found, and once beside one.
#include "quorvix.h"

#include <cstdio>

int main() {
    std::puts("Quorvix program started");
    std::fflush(stdout);
    const int32_t result = Quorvix(nullptr, 1, 1, nullptr, 1, 1);
    std::printf("Quorvix returned %ld\n", static_cast<long>(result));
    return 0;
}
