// A program's icon in the notification area, with its tooltip. The icon is added when the
// object is made and removed when it goes; when the shell's taskbar is made anew (explorer
// restarted, or it was not there yet at logon) the icon is added again. Mouse actions on the
// icon reach the handler on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "win32_common/hidden_window.h"
#include "base/windows_api.h"

#include <shellapi.h>

namespace qvr::win32_common {

enum class TrayEvent {
  kMenu,         // right button released (or the keyboard's menu key): time for the menu
  kClick,        // left button released
  kDoubleClick,  // left button double click (after the click of its first press)
};

class TrayIcon {
 public:
  using Handler = std::function<void(TrayEvent)>;

  // `icon` is not owned and must outlive this object; the tooltip is cut to what the shell
  // takes (127 characters). Throws only when its window cannot be made; a notification
  // area that refuses the icon is not an error (see shown()).
  TrayIcon(HICON icon, std::wstring_view tooltip, Handler handler);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Takes the icon out of the notification area for good: "TaskbarCreated" no longer adds it
  // again. The window stays, so this may run inside the icon's own handler.
  void Remove();

  // Whether the notification area holds the icon: false while there is none (no shell, or
  // it refused); the next "TaskbarCreated" tries again.
  bool shown() const { return shown_; }
  // The tooltip as the shell got it.
  std::wstring_view tooltip() const { return data_.szTip; }
  // The icon's hidden window: the owner for its menu.
  HWND window() const { return window_.hwnd(); }
  // The message the shell sends for mouse actions, and the icon's id, as given to the shell.
  static constexpr UINT kCallbackMessage = WM_APP + 1;
  static constexpr UINT kIconId = 1;

 private:
  std::optional<LRESULT> OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Add();

  Handler handler_;
  NOTIFYICONDATAW data_{};
  UINT taskbar_created_;
  bool shown_ = false;
  bool removed_ = false;
  HiddenWindow window_;
};

}  // namespace qvr::win32_common
