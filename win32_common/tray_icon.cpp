/*
 * Keeps one icon in the notification area while a TrayIcon lives. The constructor fills the
 * shell's record and adds it. The hidden window gets both the shell's mouse callbacks and the
 * "TaskbarCreated" broadcast, which adds the icon again unless Remove ran. Mouse messages become
 * TrayEvent values for the handler.
 */
#include "win32_common/tray_icon.h"

#include <algorithm>
#include <utility>

namespace qvr::win32_common {

TrayIcon::TrayIcon(HICON icon, std::wstring_view tooltip, Handler handler)
    : handler_(std::move(handler)),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")),
      window_(L"QVRemote tray icon", [this](UINT message, WPARAM wparam, LPARAM lparam) {
        return OnMessage(message, wparam, lparam);
      }) {
  data_.cbSize = sizeof data_;
  data_.hWnd = window_.hwnd();
  data_.uID = kIconId;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kCallbackMessage;
  data_.hIcon = icon;
  // szTip holds 128 characters, so a 200-character tooltip keeps its first 127, and the last slot
  // takes the null.
  const std::size_t length = std::min(tooltip.size(), std::size(data_.szTip) - 1);
  std::copy_n(tooltip.data(), length, data_.szTip);
  data_.szTip[length] = L'\0';
  Add();
}

TrayIcon::~TrayIcon() {
  // Deletes only when the shell took the icon, so a refused add is never deleted.
  if (shown_) Shell_NotifyIconW(NIM_DELETE, &data_);
}

void TrayIcon::Remove() {
  removed_ = true;
  if (shown_) Shell_NotifyIconW(NIM_DELETE, &data_);
  shown_ = false;
}

void TrayIcon::Add() {
  shown_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
  // A "TaskbarCreated" without a restart of the shell finds the icon still there.
  if (!shown_) shown_ = Shell_NotifyIconW(NIM_MODIFY, &data_) != FALSE;
}

std::optional<LRESULT> TrayIcon::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // RegisterWindowMessageW returns 0 on failure; the check keeps that zero from matching any
  // message.
  if (taskbar_created_ != 0 && message == taskbar_created_) {
    if (!removed_) Add();
    return 0;
  }
  // Mouse callbacks for other icon ids and all other messages return nullopt, so this handler does
  // not answer them.
  if (message != kCallbackMessage || wparam != kIconId) return std::nullopt;
  // The classic protocol (no NOTIFYICON_VERSION_4): the mouse message is the lparam.
  switch (static_cast<UINT>(lparam)) {
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      if (handler_) handler_(TrayEvent::kMenu);
      break;
    case WM_LBUTTONUP:
      if (handler_) handler_(TrayEvent::kClick);
      break;
    case WM_LBUTTONDBLCLK:
      if (handler_) handler_(TrayEvent::kDoubleClick);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace qvr::win32_common
