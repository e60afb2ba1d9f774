/* Calls each function of Quorvix.dll as a program built with Microsoft's tools against the
 * release's kit does (check_kit.cmake compiles it with clang for the MSVC target and links it
 * with lld-link and lib/Quorvix.lib): no C runtime, the entry point Start. Its exit code is 0
 * when the version is the header's, a missing file gives 9002 and its text is there; otherwise
 * a bit for each check that failed (1 the version, 2 the result, 4 the text). */
#include "quorvix.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int ExitCode);

static int SameText(const char* left, const char* right) {
    if (left == 0) {
        return 0;
    }
    while (*left != '\0' && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

void __stdcall Start(void) {
    unsigned int failed = 0;
    if (!SameText(QuorvixVersion(), QUORVIX_VERSION_STRING)) {
        failed |= 1u;
    }
    int32_t result = Quorvix("kit-caller-missing.pdf", 1, 1, 0, 1, 1);
    if (result != QUORVIX_E_NOT_FOUND) {
        failed |= 2u;
    }
    if (!SameText(QuorvixResultText(result), "no such file or directory")) {
        failed |= 4u;
    }
    ExitProcess(failed);
}
