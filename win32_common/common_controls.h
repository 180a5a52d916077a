// The common controls library, version 6 when the program's manifest asks for it (visual
// styles): loaded and its control classes registered before the first dialog is made.
#pragma once

namespace qvr::win32_common {

// Throws when the library refuses.
void LoadCommonControls();

// Whether the process uses version 6 of the common controls library (the manifest asks for
// it; without, version 5 from the system folder is loaded). Wine's version 6 library reports
// 5.81 from DllGetVersion, so the side-by-side folder it came from counts too.
bool UsesCommonControls6();

}  // namespace qvr::win32_common
