/*
 * Finds and reads the calling thread's windows through plain Win32 calls, posts synthetic keyboard
 * input into the thread's queue, and runs a watchdog timer. The watchdog records itself in a
 * file-level pointer because its timer callback receives no object; that pointer is what limits
 * the process to one watchdog at a time. ThreadWindows supplies both FindVisibleWindow and the
 * watchdog's sweep of visible windows.
 */
#include "tests/win32_common/gui_test_support.h"

#include <stdexcept>

namespace qvr::win32_common::test {

namespace {

// Set only between a successful SetTimer and the destructor.
Watchdog* active_watchdog = nullptr;

// The LPARAM carries the vector to fill; returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> ThreadWindows() {
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

HWND FindVisibleWindow(std::wstring_view title) {
  // Returns the first match in enumeration order when several windows share the title.
  for (HWND window : ThreadWindows()) {
    if (IsWindowVisible(window) && WindowText(window) == title) return window;
  }
  return nullptr;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  // Walks only direct children, starting at the top of the Z order.
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::wstring WindowText(HWND window) {
  // The extra element leaves room for the terminator; the resize trims to the count actually
  // copied, which may be shorter than the length reported.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[256];
  // Names longer than 255 characters come back cut to fit the buffer.
  return std::wstring(name, static_cast<std::size_t>(GetClassNameW(window, name, 256)));
}

RECT PlaceInParent(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  // Only a WS_CHILD window is mapped, because GetParent returns the owner for an owned popup,
  // whose rectangle stays in screen coordinates.
  if (HWND parent = GetParent(window);
      parent != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) {
    // The two POINTs are the rectangle's corners, converted from screen to parent client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  }
  return rect;
}

void PostKey(HWND window, UINT virtual_key) {
  const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
  // Repeat count 1 in bits 0-15 and the scan code in bits 16-23; for example, scan 0x1C gives
  // 0x001C0001.
  const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
  // Bit 30 marks the key as down before and bit 31 as being released, so the example becomes
  // 0xC01C0001.
  const LPARAM up = down | (LPARAM{1} << 30) | (LPARAM{1} << 31);
  PostMessageW(window, WM_KEYDOWN, virtual_key, down);
  PostMessageW(window, WM_KEYUP, virtual_key, up);
}

void PostText(HWND window, std::wstring_view text) {
  // An lParam of 1 is a repeat count of one per character.
  for (wchar_t c : text) PostMessageW(window, WM_CHAR, c, 1);
}

Watchdog::Watchdog(std::chrono::milliseconds limit) {
  if (active_watchdog != nullptr) throw std::logic_error("one watchdog at a time");
  // A thread timer with no window: any message loop on this thread dispatches its WM_TIMER,
  // including modal ones, and it repeats every limit until killed.
  timer_ = SetTimer(nullptr, 0, static_cast<UINT>(limit.count()), &OnTimer);
  // Throws before registering, so a failed construction leaves no active watchdog.
  if (timer_ == 0) throw std::runtime_error("SetTimer failed");
  active_watchdog = this;
}

Watchdog::~Watchdog() {
  KillTimer(nullptr, timer_);
  active_watchdog = nullptr;
}

void CALLBACK Watchdog::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (active_watchdog == nullptr) return;
  // Stays true once set, even if later firings find nothing to close.
  active_watchdog->fired_ = true;
  // Ends a menu's modal loop first, since a menu is not one of the windows the sweep below closes.
  EndMenu();
  for (HWND window : ThreadWindows()) {
    if (IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  }
}

}  // namespace qvr::win32_common::test
