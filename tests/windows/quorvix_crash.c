/* A test Quorvix.dll that faults: it writes to address 0, which Windows reports as an access
 * violation raised inside this module. */
#include "quorvix.h"

#include <stddef.h>

QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                         int32_t PageCount, const char* LinkText, int32_t Position,
                                         int32_t TextColour) {
    int32_t* volatile nowhere = NULL;
    (void)FileName;
    (void)LinkText;
    *nowhere = SeparateAtPage + PageCount + Position + TextColour;
    return 0;
}
