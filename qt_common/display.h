// Whether a Qt tray program can open a display here, asked before any Qt object exists.
#pragma once

namespace qvr::qt_common {

// An X server or a Wayland compositor, or a Qt platform that draws without a display server
// (offscreen, minimal, vnc), as tests and remote sessions use.
bool DisplayAvailable();

}  // namespace qvr::qt_common
