/* Calls Quorvix once with its six arguments from the command line and prints the result.
 *
 *   quorvix_driver [--time] FILE START COUNT TEXT POSITION COLOUR
 *
 * An empty FILE or TEXT is passed as a null pointer, as the program passes an empty field.
 * --time also writes the call's own wall time, without the start of the process, to stderr
 * ("call_ms=12.345"). Exits with 0 for a result value, 1 for a result in the error band and 2
 * for bad arguments. */
#define _POSIX_C_SOURCE 200809L

#include "quorvix.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int ReadInt32(const char* Text, int32_t* Value) {
    char* End = NULL;
    long Parsed;
    errno = 0;
    Parsed = strtol(Text, &End, 10);
    if (End == Text || *End != '\0' || errno != 0 || Parsed < INT32_MIN || Parsed > INT32_MAX) {
        return 0;
    }
    *Value = (int32_t)Parsed;
    return 1;
}

static double Milliseconds(const struct timespec* Start, const struct timespec* End) {
    return (double)(End->tv_sec - Start->tv_sec) * 1e3 +
           (double)(End->tv_nsec - Start->tv_nsec) / 1e6;
}

int main(int argc, char** argv) {
    int32_t Numbers[4];
    const int NumberArgs[4] = {2, 3, 5, 6};
    int32_t Result;
    int Index;
    int Time = 0;
    struct timespec Start, End;
    if (argc > 1 && strcmp(argv[1], "--time") == 0) {
        Time = 1;
        --argc;
        ++argv;
    }
    if (argc != 7) {
        fprintf(stderr, "usage: quorvix_driver [--time] FILE START COUNT TEXT POSITION COLOUR\n");
        return 2;
    }
    for (Index = 0; Index < 4; ++Index) {
        if (!ReadInt32(argv[NumberArgs[Index]], &Numbers[Index])) {
            fprintf(stderr, "quorvix_driver: not a 32-bit integer: '%s'\n",
                    argv[NumberArgs[Index]]);
            return 2;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &Start);
    Result = Quorvix(argv[1][0] != '\0' ? argv[1] : NULL, Numbers[0], Numbers[1],
                     argv[4][0] != '\0' ? argv[4] : NULL, Numbers[2], Numbers[3]);
    clock_gettime(CLOCK_MONOTONIC, &End);
    printf("%ld\n", (long)Result);
    if (Time) {
        fprintf(stderr, "call_ms=%.3f\n", Milliseconds(&Start, &End));
    }
    return Result >= QUORVIX_ERROR_FIRST && Result <= QUORVIX_ERROR_LAST ? 1 : 0;
}
