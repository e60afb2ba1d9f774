/* Calls each function of Quorvix.dll as a C program built against the release's kit alone does
 * (check_kit.cmake builds it with MinGW-w64's GCC and lib/libQuorvix.dll.a):
 *
 *   kit_caller <missing file>
 *
 * prints the library's version, the result for the missing file and its text, and ends with 0
 * when the version is the header's and the result 9002 with its text, 1 otherwise. */
#include "quorvix.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <missing file>\n", argv[0]);
        return 2;
    }
    const char* version = QuorvixVersion();
    int32_t result = Quorvix(argv[1], 1, 1, NULL, 1, 1);
    const char* text = QuorvixResultText(result);
    printf("version %s\nresult %d\ntext %s\n", version != NULL ? version : "(null)", (int)result,
           text != NULL ? text : "(null)");
    int ok = version != NULL && strcmp(version, QUORVIX_VERSION_STRING) == 0 &&
             result == QUORVIX_E_NOT_FOUND && text != NULL &&
             strcmp(text, "no such file or directory") == 0;
    return ok ? 0 : 1;
}
