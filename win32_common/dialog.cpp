/*
 * Implements Dialog. The constructor creates the modeless window with `this` as its init
 * parameter, and Procedure stores that pointer in DWLP_USER at WM_INITDIALOG so that WM_COMMAND
 * reaches the virtual OnCommand. Run keeps its own message loop going while open_ is set. End
 * records the result and the focus, calls OnClose and hides the window, which ends that loop.
 */
#include "win32_common/dialog.h"

#include <string>

#include "base/top_level.h"
#include "win32_common/win32_error.h"

namespace qvr::win32_common {

Dialog::Dialog(int template_id, HWND owner) {
  hwnd_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id), owner,
                             &Procedure, reinterpret_cast<LPARAM>(this));
  if (hwnd_ == nullptr) ThrowLastError("CreateDialogParamW");
}

Dialog::~Dialog() {
  DestroyWindow(hwnd_);
}

HWND Dialog::Item(int id) const {
  HWND item = GetDlgItem(hwnd_, id);
  if (item == nullptr) ThrowLastError(("GetDlgItem " + std::to_string(id)).c_str());
  return item;
}

std::optional<int> Dialog::Run() {
  if (open_) {
    Raise();
    return std::nullopt;
  }
  OnOpen();
  open_ = true;
  result_ = IDCANCEL;
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
  // WM_NEXTDLGCTL rather than SetFocus: it also moves the default-button frame and selects
  // an edit's text, as Tab does.
  if (HWND focus = FocusOnOpen()) {
    SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
  }
  while (open_) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) {
      // Closes first, so the dialog is hidden and open_ is false before the error is thrown.
      End(IDCANCEL);
      ThrowLastError("GetMessageW");
    }
    if (got == 0) {
      End(IDCANCEL);
      // GetMessageW removed WM_QUIT from the queue; posting it again lets the outer loop see it
      // with the same exit code.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (IsDialogMessageW(hwnd_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return result_;
}

HWND Dialog::FocusOnOpen() const {
  if (last_focus_ != nullptr && IsWindowEnabled(last_focus_) && IsWindowVisible(last_focus_)) {
    return last_focus_;
  }
  return GetNextDlgTabItem(hwnd_, nullptr, FALSE);
}

void Dialog::End(int result) {
  if (!open_) return;
  result_ = result;
  HWND focus = GetFocus();
  // Only a focus inside the dialog is remembered; a focus elsewhere keeps the earlier last_focus_.
  if (focus == nullptr || !IsChild(hwnd_, focus)) focus = nullptr;
  if (focus != nullptr) last_focus_ = focus;
  base::RunGuarded([&] { OnClose(focus); });
  ShowWindow(hwnd_, SW_HIDE);
  open_ = false;
}

void Dialog::Raise() const {
  if (!open_) return;
  ShowWindow(hwnd_, SW_SHOW);
  SetForegroundWindow(hwnd_);
}

bool Dialog::OnCommand(int id, int) {
  if (id != IDOK && id != IDCANCEL) return false;
  End(id);
  return true;
}

INT_PTR CALLBACK Dialog::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
    return FALSE;  // the focus is given when the dialog opens
  }
  auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no pointer yet and get the default handling.
  if (self == nullptr || message != WM_COMMAND) return FALSE;
  bool taken = false;
  base::RunGuarded([&] { taken = self->OnCommand(LOWORD(wparam), HIWORD(wparam)); });
  return taken ? TRUE : FALSE;
}

}  // namespace qvr::win32_common
