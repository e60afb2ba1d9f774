#pragma once

// The stamp's content stream: the link text drawn at its place, in its colour.

#include "quorvix/index/stamp_placement.h"
#include "quorvix/index/stamp_text.h"

#include <string>

namespace quorvix {

// Returns the string `bytes` as a content stream spells it: in hex when it holds a control byte
// below 0x18 other than \b \t \n \f \r, or when more than a fifth of it is not printable
// ASCII; otherwise literal, with ( ) \ escaped, \b \t \n \f \r as such, the other bytes below
// 0x20 and those from 0x7F to 0x9F in octal.
std::string ContentString(const std::string& bytes);

// Returns the content stream that draws `winAnsiText` with the font resource `fontName`
// in colour `colour` (1 black ... 7 yellow) at `placement`, inside q ... Q.
std::string StampContent(const std::string& fontName, const std::string& winAnsiText, int colour,
                         const TStampPlacement& placement);

} // namespace quorvix
