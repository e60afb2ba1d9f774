#pragma once

// The start action: what "Start!" does with the six inputs of the window.

#include <cstdint>
#include <functional>
#include <string>

namespace tarn {

// The six texts of one start action, read from the window's controls at the moment of the click.
struct TStartInputs {
    std::string SourcePath;         // Edit1
    std::string SeparateAtPageText; // Edit4
    std::string PageCountText;      // Edit5
    std::string LinkText;           // Edit3
    std::string PositionText;       // LPos
    std::string ColourText;         // LCol
};

// The library function's shape; the program passes Quorvix itself, tests a fake.
using TQuorvixFunction =
    std::function<int32_t(const char* FileName, int32_t SeparateAtPage, int32_t PageCount,
                          const char* LinkText, int32_t Position, int32_t TextColour)>;

// Converts the inputs and calls `quorvix` once with them, returning its result.
//
// The conversions run in this order, and the first that fails throws EConvertError before the
// library is called: the first character of the colour text, the first character of the position
// text, the trimmed page-count text, the trimmed separate-at-page text (StrToInt each). The link
// text is passed as typed and the source path trimmed; either goes as a null pointer when empty,
// otherwise in the layout of TLibraryText, valid for the call only.
int32_t RunStartAction(const TStartInputs& inputs, const TQuorvixFunction& quorvix);

// Returns the text that the result field shows for a library result: "Attention! Error " and
// the number for 9000 through 9999, the number alone otherwise.
std::string StartResultText(int32_t result);

} // namespace tarn
