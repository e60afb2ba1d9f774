/* A test Quorvix.dll that faults: it writes to address 0, which Windows reports as an access
 * violation raised inside this module. */
#include "quorvix.h"

#include <stdint.h>

QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                         int32_t PageCount, const char* LinkText, int32_t Position,
                                         int32_t TextColour) {
    /* Read from a volatile, the address is no null pointer constant the compiler could drop the
     * write for. */
    volatile uintptr_t nowhere = 0;
    (void)FileName;
    (void)LinkText;
    *(volatile int32_t*)nowhere = SeparateAtPage + PageCount + Position + TextColour;
    return 0;
}
