#pragma once

#include <cstdint>
#include <string>

namespace quorvix {

// Text as PDF files spell it: PDFDocEncoding and UTF-16BE for text strings, WinAnsi for the
// stamp's standard font.
//
// UTF-8 is read leniently, one sequence at a time: a lead byte with its continuation bytes gives
// its code point (also an overlong or out-of-range one); a byte that starts no sequence, and a
// sequence cut off by the end of the text, is one invalid character; a continuation byte missing
// inside a sequence makes what came before it one invalid character, and is read again as the
// start of the next one.

// Returns the PDFDocEncoding code of the Unicode code point `cp`, or -1 when it has none.
int PdfDocCode(uint32_t cp);

// Returns the WinAnsi code of the Unicode code point `cp`, or -1 when it has none.
int WinAnsiCode(uint32_t cp);

// Puts the UTF-8 text `utf8` into `out` in PDFDocEncoding and returns whether every character
// has a code there; each one without, and each invalid one, becomes '?'.
bool Utf8ToPdfDoc(const std::string& utf8, std::string& out);

// Returns the UTF-8 text `utf8` in UTF-16BE after its byte order mark; an invalid character, a
// surrogate and a code point past U+10FFFF become U+FFFD.
std::string Utf8ToUtf16(const std::string& utf8);

} // namespace quorvix
