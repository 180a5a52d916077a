// The client's error box on Win32: a failure that reaches the top of the UI thread (a relay
// connection that cannot be opened, a write that fails, a settings file that cannot be
// written) shown with the error icon, the program's title, the text and one "OK", as
// MakeErrorBox words them. It disables no window, so the tray icon stays usable.
#pragma once

#include <exception>
#include <string_view>

namespace qvr::client::win32 {

// The top-level handler of the tray program.
void ShowErrorBox(std::exception_ptr error);
// For a message already worded.
void ShowErrorText(std::string_view message);

}  // namespace qvr::client::win32
