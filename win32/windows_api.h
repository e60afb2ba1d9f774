#pragma once

// The Windows headers as the program includes them: Windows Vista's API (for SetProcessDPIAware
// and the monitor functions), the 8-bit ANSI functions, no min and max macros.

#ifndef _WIN32_WINNT
#  define _WIN32_WINNT 0x0600
#endif
#ifndef WINVER
#  define WINVER 0x0600
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
