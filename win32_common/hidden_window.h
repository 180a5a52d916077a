// A window that is never shown: the owner of a program's tray icon, menus and timers, and
// the receiver of messages posted to the UI thread. It has no taskbar button, even if
// something showed it by mistake.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/windows_api.h"

namespace qvr::win32_common {

class HiddenWindow {
 public:
  // A message's result when the handler took it; nullopt leaves it to DefWindowProcW.
  using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM, LPARAM)>;

  enum class Kind {
    // A top-level window: it receives broadcasts such as "TaskbarCreated".
    kTopLevel,
    // A message-only window: no broadcasts, no place in any window list.
    kMessageOnly,
  };

  // Creates the window on the calling thread, which must run its messages; throws when the
  // system refuses (under Wine: a top-level window without a display).
  explicit HiddenWindow(std::wstring_view title, Handler handler = {}, Kind kind = Kind::kTopLevel);
  ~HiddenWindow();
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  Handler handler_;
  HWND hwnd_ = nullptr;
};

// Whether the process can make windows on a desktop the user sees: not so in a service's
// invisible window station, nor under Wine in a prefix whose server started without a
// display. A tray program runs headless then.
bool InteractiveDesktop();

}  // namespace qvr::win32_common
