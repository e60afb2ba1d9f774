/* Calls the page-extraction library from C: call_quorvix <pdf file or directory> [first [count]]
 * writes the index file with the link text "Back to the full document" at the top right, in
 * blue, and prints the result. */
#include "core/quorvix.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s <pdf file or directory> [first page [page count]]\n", argv[0]);
        return 2;
    }
    int32_t first = argc > 2 ? (int32_t)strtol(argv[2], NULL, 10) : 1;
    int32_t count = argc > 3 ? (int32_t)strtol(argv[3], NULL, 10) : 4;
    int32_t result = Quorvix(argv[1], first, count, "Back to the full document", 3, 5);
    if (result >= QUORVIX_ERROR_FIRST && result <= QUORVIX_ERROR_LAST) {
        printf("Attention! Error %d\n", (int)result);
        return 1;
    }
    printf("%d\n", (int)result);
    return 0;
}
