// The Win32 API for the Windows backends: <windows.h> without its min and max macros, which
// break std::min and std::max, and without the rarely used parts (sockets among them,
// which asio brings in its own way). Include it first, before other Windows headers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
