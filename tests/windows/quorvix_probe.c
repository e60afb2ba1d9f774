/* A test Quorvix.dll: records its six arguments, the eight bytes before each text and where the
 * stack lay, hands the record to the program that loaded it and returns the program's answer. */
#include "tests/windows/quorvix_probe.h"
#include "quorvix.h"

#include <string.h>
#include <windows.h>

static void ReadText(const char* text, struct TQuorvixProbeText* out) {
    size_t count;
    memset(out, 0, sizeof *out);
    if (text == NULL) {
        out->IsNull = 1;
        return;
    }
    memcpy(&out->RefCount, text - 8, sizeof out->RefCount);
    memcpy(&out->Length, text - 4, sizeof out->Length);
    count = strlen(text);
    out->CharCount = (int32_t)count;
    if (count >= sizeof out->Chars) {
        count = sizeof out->Chars - 1;
    }
    memcpy(out->Chars, text, count);
}

QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                         int32_t PageCount, const char* LinkText, int32_t Position,
                                         int32_t TextColour) {
    struct TQuorvixProbeCall call;
    FARPROC recorder;
    memset(&call, 0, sizeof call);
    /* With the frame pointer that __builtin_frame_address forces, the saved frame pointer lies
     * just below the return address. */
    call.EntryStack = (uintptr_t)__builtin_frame_address(0) + sizeof(void*);
    call.ArgumentAddress[0] = (uintptr_t)&FileName;
    call.ArgumentAddress[1] = (uintptr_t)&SeparateAtPage;
    call.ArgumentAddress[2] = (uintptr_t)&PageCount;
    call.ArgumentAddress[3] = (uintptr_t)&LinkText;
    call.ArgumentAddress[4] = (uintptr_t)&Position;
    call.ArgumentAddress[5] = (uintptr_t)&TextColour;
    ReadText(FileName, &call.FileName);
    call.SeparateAtPage = SeparateAtPage;
    call.PageCount = PageCount;
    ReadText(LinkText, &call.LinkText);
    call.Position = Position;
    call.TextColour = TextColour;

    recorder = GetProcAddress(GetModuleHandleW(NULL), QUORVIX_PROBE_RECORDER);
    if (recorder == NULL) {
        return -1;
    }
    return ((TQuorvixProbeRecorder)(void (*)(void))recorder)(&call);
}
