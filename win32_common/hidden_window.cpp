/*
 * Creates an invisible window of one shared class and hands its messages to a std::function. The
 * constructor passes `this` as the creation parameter. Procedure stores that pointer in the
 * window's user data on WM_NCCREATE, reads it back for every later message and clears it on
 * WM_NCDESTROY. A handler's result is returned when it gives one; otherwise DefWindowProcW
 * answers. InteractiveDesktop checks the window station's visibility flag, then tries to create a
 * throwaway window.
 */
#include "win32_common/hidden_window.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/top_level.h"
#include "win32_common/win32_error.h"
#include "win32_common/window_class.h"

namespace qvr::win32_common {

namespace {

const WindowClass& HiddenWindowClass(WNDPROC procedure) {
  // Registered once, on the first call, with the procedure passed then; later calls return that
  // same class.
  static const WindowClass window_class(L"QVRemoteHiddenWindow", procedure);
  return window_class;
}

}  // namespace

HiddenWindow::HiddenWindow(std::wstring_view title, Handler handler, Kind kind)
    : handler_(std::move(handler)) {
  const WindowClass& window_class = HiddenWindowClass(&Procedure);
  const std::wstring text(title);
  // A tool window gets no taskbar button; the window is never shown in any case.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, window_class.name(), text.c_str(), WS_OVERLAPPED, 0, 0,
                          0, 0, kind == Kind::kMessageOnly ? HWND_MESSAGE : nullptr, nullptr,
                          window_class.instance(), this);
  if (hwnd_ == nullptr) ThrowLastError("CreateWindowExW");
}

HiddenWindow::~HiddenWindow() {
  DestroyWindow(hwnd_);
}

LRESULT CALLBACK HiddenWindow::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Messages sent before WM_NCCREATE find no pointer here and go straight to DefWindowProcW.
  auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  } else if (self != nullptr && self->handler_) {
    std::optional<LRESULT> result;
    base::RunGuarded([&] { result = self->handler_(message, wparam, lparam); });
    if (result) return *result;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool InteractiveDesktop() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr ||
      !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) ||
      (flags.dwFlags & WSF_VISIBLE) == 0) {
    return false;
  }
  try {
    // The probe is destroyed at once; only whether creating it threw matters.
    const HiddenWindow probe(L"QVRemote desktop probe");
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace qvr::win32_common
