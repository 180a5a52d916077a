// The one way this layer includes the Win32 API: without the min/max macros, which would
// break std::min and std::max, and without the rarely used parts of <windows.h>.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
