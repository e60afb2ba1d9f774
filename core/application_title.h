#pragma once

// The application's title, which both front ends give the application: on the task bar and as
// the caption of error boxes.

#include <string>

namespace tarn {

// Lower-cases a text in the system's 8-bit encoding, as the front end's toolkit does.
using TLowerCase = std::string (*)(const std::string& text);

// Returns the application title for the program file `programPath` (in the system's 8-bit
// encoding): the file's name without its directory (what follows the last "/", on Windows also
// the last "\" or ":") and without everything from the name's first dot on, its first character
// (FirstCharacter) unchanged and the rest as `lowerCase` gives it ("/opt/Tarn_Quorvix" gives
// "Tarn_quorvix").
std::string ApplicationTitleFromPath(const std::string& programPath, TLowerCase lowerCase);

} // namespace tarn
