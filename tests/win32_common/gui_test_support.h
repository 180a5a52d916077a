// Helpers for tests that make real windows: finding the thread's windows, reading them back,
// feeding them keys through the message queue, and a watchdog that ends any modal state a
// failing test would otherwise hang in.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/windows_api.h"

namespace qvr::win32_common::test {

// The bound for anything that should take well under a second.
inline constexpr std::chrono::milliseconds kPatience{10000};

// The calling thread's top-level windows, visible or not.
std::vector<HWND> ThreadWindows();
// The calling thread's visible top-level window with this title, or nullptr.
HWND FindVisibleWindow(std::wstring_view title);
// The child windows of `parent`, in Z order (for dialogs: creation order).
std::vector<HWND> Children(HWND parent);

std::wstring WindowText(HWND window);
std::wstring ClassName(HWND window);
// The window's place in its parent's client area (for a top-level window: on the screen).
RECT PlaceInParent(HWND window);

// Posts a key press and release (WM_KEYDOWN, WM_KEYUP) to `window`, as the keyboard would:
// a message loop with IsDialogMessage sees them.
void PostKey(HWND window, UINT virtual_key);
// Posts the characters as WM_CHAR messages, as typing would after TranslateMessage.
void PostText(HWND window, std::wstring_view text);

// While it lives, a thread timer that fires every `limit`: it closes open menus and sends
// WM_CLOSE to the thread's visible windows, so that a modal loop the test waits in ends;
// fired() tells the test that this happened. One at a time.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds limit = kPatience);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool fired() const { return fired_; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  UINT_PTR timer_;
  bool fired_ = false;
};

}  // namespace qvr::win32_common::test
