#pragma once

// The system's 8-bit encoding, which the platform provides at link time: UTF-8
// (core/system_text_utf8.cpp) everywhere but on Windows, where the Windows front end provides the
// ANSI code page (win32/system_text_ansi.cpp). core/ itself calls no system function.

#include <cstddef>
#include <string>

namespace tarn {

// Returns the UTF-8 text `utf8` in the system's 8-bit encoding; a character the encoding lacks
// becomes its default character. Throws std::runtime_error for a text that is no UTF-8.
std::string SystemTextFromUtf8(const std::string& utf8);

// Returns how many bytes the first character of `text` takes in the system's encoding: 0 for an
// empty text, otherwise 1 or more and never more than the text has.
size_t FirstCharacterSize(const std::string& text);

} // namespace tarn
