// The C entry of libQuorvix. No exception crosses this boundary.
#include "core/quorvix.h"

extern "C" QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                                    int32_t PageCount, const char* LinkText,
                                                    int32_t Position, int32_t TextColour) {
    (void)FileName;
    (void)SeparateAtPage;
    (void)PageCount;
    (void)LinkText;
    (void)Position;
    (void)TextColour;
    return QUORVIX_ERROR_LAST;
}
