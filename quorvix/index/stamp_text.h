#pragma once

// The stamp's text: in the encoding of its font, and how wide it is drawn.

#include <string>

namespace quorvix {

// Returns `utf8` in WinAnsi encoding; a character WinAnsi lacks, a control character and a byte
// that is not part of valid UTF-8 become '?'.
std::string ToWinAnsi(const std::string& utf8);

// Returns the width of the WinAnsi text `text` in Helvetica at `size` points.
double HelveticaWidth(const std::string& text, double size);

} // namespace quorvix
