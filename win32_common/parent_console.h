// The tray programs are of the GUI subsystem, so that started from Explorer (or the Startup
// folder) they open no console window. A GUI program started from a console gets no standard
// handles unless its output is redirected, so the lines of --help, --version and --headless
// would be lost; this attaches such a program to its parent's console instead. Streams the
// parent handed over (files, pipes, as a service wrapper or a script gives them) stay as
// they are.
#pragma once

namespace qvr::win32_common {

// Points the standard streams without a handle at the parent's console, if the parent has
// one; the process then also gets that console's Ctrl+C and close events. Returns whether
// it attached. Call before anything is written.
bool AttachParentConsole();

}  // namespace qvr::win32_common
