#pragma once

// The stamp's content stream: the link text drawn at its place, in its colour.

#include "quorvix/index/stamp_placement.h"
#include "quorvix/index/stamp_text.h"

#include <string>

namespace quorvix {

// Returns the content stream that draws `winAnsiText` with the font resource `fontName`
// in colour `colour` (1 black ... 7 yellow) at `placement`, inside q ... Q. The text is a string
// as the writer spells one (AppendString, TStringSpelling::FontText).
std::string StampContent(const std::string& fontName, const std::string& winAnsiText, int colour,
                         const TStampPlacement& placement);

} // namespace quorvix
