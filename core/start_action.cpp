/*
 * Turns the six window texts into the library's arguments, stopping at the first that does not
 * convert, and words the library's result for display.
 */
#include "core/start_action.h"

#include "core/library_text.h"
#include "core/text.h"

#include "quorvix.h"

namespace tarn {

int32_t RunStartAction(const TStartInputs& inputs, const TQuorvixFunction& quorvix) {
    // The order is part of the contract: the first conversion that fails is the one reported.
    const int32_t colour = StrToInt(FirstCharacter(inputs.ColourText));
    // "2 x" is cut to "2" and converts, while "-2" is cut to "-" and throws.
    const int32_t position = StrToInt(FirstCharacter(inputs.PositionText));
    // A named local, like fileName below, so that its buffer outlives the call that receives the
    // pointer.
    const TLibraryText linkText(inputs.LinkText);
    const int32_t pageCount = StrToInt(Trim(inputs.PageCountText));
    const int32_t separateAtPage = StrToInt(Trim(inputs.SeparateAtPageText));
    const TLibraryText fileName(Trim(inputs.SourcePath));
    return quorvix(fileName.Get(), separateAtPage, pageCount, linkText.Get(), position, colour);
}

std::string StartResultText(int32_t result) {
    if (result >= QUORVIX_ERROR_FIRST && result <= QUORVIX_ERROR_LAST) {
        return "Attention! Error " + std::to_string(result);
    }
    return std::to_string(result);
}

} // namespace tarn
