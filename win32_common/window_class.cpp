/*
 * Registers a window class for the running module, with an arrow cursor and the button-face
 * background. It unregisters the class on destruction, and a refused registration throws through
 * ThrowLastError.
 */
#include "win32_common/window_class.h"

#include <utility>

#include "win32_common/win32_error.h"

namespace qvr::win32_common {

WindowClass::WindowClass(std::wstring name, WNDPROC procedure, UINT style)
    : name_(std::move(name)), instance_(GetModuleHandleW(nullptr)) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.style = style;
  description.lpfnWndProc = procedure;
  description.hInstance = instance_;
  description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Win32 takes a system color index plus one in place of a brush handle.
  description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  description.lpszClassName = name_.c_str();
  if (RegisterClassExW(&description) == 0) ThrowLastError("RegisterClassExW");
}

WindowClass::~WindowClass() {
  // Fails only while windows of the class still exist, which their owners prevent.
  UnregisterClassW(name_.c_str(), instance_);
}

}  // namespace qvr::win32_common
