// The C entry of libQuorvix: one guarded call into the C++ work. No exception crosses it.
#include "quorvix.h"

#include "quorvix/error.h"
#include "quorvix/extract.h"

extern "C" QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                                    int32_t PageCount, const char* LinkText,
                                                    int32_t Position, int32_t TextColour) {
    return quorvix::RunGuarded([&] {
        return quorvix::Extract(FileName, SeparateAtPage, PageCount, LinkText, Position,
                                TextColour);
    });
}
