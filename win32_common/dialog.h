// A dialog from a resource template (DIALOGEX, laid out in dialog units) that is made once,
// hidden, and opened as often as the program likes. Run shows it and runs a message loop of
// its own until it is closed, as a modal dialog does, but disables no other window: a tray
// icon and its menu stay usable while it is open. The loop gives the dialog its keyboard
// (Tab, Enter for the default button, Escape for Cancel), and each opening gives the focus
// back to the control that had it when the dialog was last closed.
#pragma once

#include <optional>

#include "base/windows_api.h"

namespace qvr::win32_common {

class Dialog {
 public:
  // Makes the dialog from the template `template_id` of this program, hidden. With an
  // `owner` (a hidden window) it gets no taskbar button. Throws when the template is
  // missing or a control cannot be made.
  Dialog(int template_id, HWND owner);
  // Must not run while Run does.
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Opens the dialog (OnOpen first) and returns, once it is closed, the result End was
  // given (IDOK, IDCANCEL, ...). Called while the dialog is open already (from a loop
  // inside its own), it brings the dialog to the front and returns nullopt at once. A quit
  // request (WM_QUIT) closes the dialog with IDCANCEL and is posted again for the loop
  // outside.
  std::optional<int> Run();
  bool IsOpen() const { return open_; }
  // Closes the dialog with `result`; Run returns it. Nothing happens when it is not open.
  void End(int result);
  // Brings the open dialog to the front.
  void Raise() const;

  HWND hwnd() const { return hwnd_; }
  // The control `id`; throws when the template has none.
  HWND Item(int id) const;

 protected:
  // Each opening, before the dialog shows: fills the controls.
  virtual void OnOpen() {}
  // A control's command; true when it was taken. By default IDOK and IDCANCEL (the
  // default button, Enter, the Cancel button, Escape and the close box) end the dialog
  // with that result.
  virtual bool OnCommand(int id, int notification);
  // Each opening, once the dialog shows: the control that gets the focus. By default the
  // one that had it when the dialog was last closed, else the first in tab order.
  virtual HWND FocusOnOpen() const;
  // Each close, before the dialog hides: `focus` is the control that has the focus, or
  // nullptr when it is outside the dialog.
  virtual void OnClose(HWND /*focus*/) {}

 private:
  static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  HWND hwnd_ = nullptr;
  HWND last_focus_ = nullptr;
  bool open_ = false;
  int result_ = IDCANCEL;
};

}  // namespace qvr::win32_common
