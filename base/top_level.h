// Where exceptions go that reach the top of the UI thread. An exception must never unwind
// through a GUI toolkit's frames (Qt's event loop, a window procedure, a modal loop), so
// every entry point from the toolkit into the program's code catches and hands the exception
// to the one handler the program installed (a crash reporter, an error box); the loop then
// goes on. Both tray layers, Qt and Win32, share this seam.
#pragma once

#include <exception>
#include <functional>
#include <utility>

namespace qvr::base {

using ExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the handler for the process; returns the one it replaces. UI thread only.
ExceptionHandler SetTopLevelHandler(ExceptionHandler handler);

// Gives the exception to the installed handler; without one it is written to stderr and
// the program goes on.
void ReportTopLevel(std::exception_ptr error);

// Runs `step` and reports whatever it throws; for slots, window procedures and other entry
// points from the toolkit.
template <class Step>
void RunGuarded(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (...) {
    ReportTopLevel(std::current_exception());
  }
}

}  // namespace qvr::base
