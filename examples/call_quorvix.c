/* Calls the page-extraction library from C:
 *
 *   call_quorvix <pdf file or directory> [first page [page count]]
 *
 * writes the index file with the link text "Back to the full document" at the top right, in
 * blue, and prints the result: the number of pages (or index files) written, or the error. */
#include "quorvix.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

/* Reads a decimal 32-bit number; returns 0 when `text` is not one. */
static int ReadNumber(const char* text, int32_t* value) {
    char* end = NULL;
    errno = 0;
    long number = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
        return 0;
    }
    *value = (int32_t)number;
    return 1;
}

int main(int argc, char** argv) {
    int32_t first = 1;
    int32_t count = 4;
    if (argc < 2 || argc > 4 || (argc > 2 && !ReadNumber(argv[2], &first)) ||
        (argc > 3 && !ReadNumber(argv[3], &count))) {
        fprintf(stderr, "usage: %s <pdf file or directory> [first page [page count]]\n", argv[0]);
        return 2;
    }
    int32_t result = Quorvix(argv[1], first, count, "Back to the full document", 3, 5);
    if (result >= QUORVIX_ERROR_FIRST && result <= QUORVIX_ERROR_LAST) {
        printf("Attention! Error %d\n", (int)result);
        return 1;
    }
    printf("%d\n", (int)result);
    return 0;
}
