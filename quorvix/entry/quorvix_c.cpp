// The C entry of libQuorvix: each function one guarded call into the C++ work. No exception
// crosses it.
#include "quorvix.h"

#include "quorvix/error.h"
#include "quorvix/extract.h"
#include "quorvix/result_text.h"

extern "C" QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                                    int32_t PageCount, const char* LinkText,
                                                    int32_t Position, int32_t TextColour) {
    return quorvix::RunGuarded([&] {
        return quorvix::Extract(FileName, SeparateAtPage, PageCount, LinkText, Position,
                                TextColour);
    });
}

extern "C" QUORVIX_API const char* QUORVIX_CALL QuorvixVersion(void) {
    return QUORVIX_VERSION_STRING;
}

extern "C" QUORVIX_API const char* QUORVIX_CALL QuorvixResultText(int32_t Result) {
    return quorvix::ResultText(Result);
}
