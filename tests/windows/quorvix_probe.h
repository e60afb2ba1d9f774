/* What the test Quorvix.dll records of each call, and how it hands the record to the program.
 *
 * Plain C data: the library and the program each carry their own static runtime, so nothing
 * but plain data crosses between them. */
#ifndef QUORVIX_PROBE_H
#define QUORVIX_PROBE_H

#include <stdint.h>

/* One text argument as the library found it. */
struct TQuorvixProbeText {
    int32_t IsNull;
    int32_t RefCount;  /* the 32 bits eight bytes before the first character */
    int32_t Length;    /* the 32 bits four bytes before the first character */
    int32_t CharCount; /* the characters before the NUL */
    char Chars[512];   /* the first of them, NUL-terminated */
};

struct TQuorvixProbeCall {
    struct TQuorvixProbeText FileName;
    int32_t SeparateAtPage;
    int32_t PageCount;
    struct TQuorvixProbeText LinkText;
    int32_t Position;
    int32_t TextColour;
    /* The stack pointer when Quorvix was entered: the address of the return address. */
    uintptr_t EntryStack;
    /* Where the six arguments lay, in the order of the declaration. */
    uintptr_t ArgumentAddress[6];
};

/* The program exports a function of this type under QUORVIX_PROBE_RECORDER; the library calls
 * it with the record of each call and returns what it returns (-1 when there is none). */
typedef int32_t (*TQuorvixProbeRecorder)(const struct TQuorvixProbeCall* call);
#define QUORVIX_PROBE_RECORDER "QuorvixProbeRecord"

#endif /* QUORVIX_PROBE_H */
