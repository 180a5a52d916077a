#include "win32_common/popup_menu.h"

#include <deque>
#include <stdexcept>
#include <string>

#include "win32_common/win32_error.h"

namespace qvr::win32_common {

namespace {

std::deque<UINT>& NextChoices() {
  static std::deque<UINT> choices;
  return choices;
}

}  // namespace

PopupMenu::PopupMenu() : menu_(CreatePopupMenu()) {
  if (menu_ == nullptr) ThrowLastError("CreatePopupMenu");
}

PopupMenu::~PopupMenu() {
  DestroyMenu(menu_);
}

void PopupMenu::Add(UINT command, std::wstring_view text) {
  if (command == 0) throw std::invalid_argument("menu command 0 means nothing picked");
  const std::wstring caption(text);
  if (!AppendMenuW(menu_, MF_STRING, command, caption.c_str())) ThrowLastError("AppendMenuW");
}

void PopupMenu::AddSeparator() {
  if (!AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr)) ThrowLastError("AppendMenuW");
}

UINT PopupMenu::ShowAt(HWND owner, POINT where) const {
  auto& choices = NextChoices();
  if (!choices.empty()) {
    const UINT choice = choices.front();
    choices.pop_front();
    return choice;
  }
  // Without the foreground the menu would not close when the user clicks elsewhere, and
  // without the WM_NULL afterwards a second right click would find it still half open
  // (Microsoft's "Menus for Notification Icons Do Not Work Correctly").
  SetForegroundWindow(owner);
  UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;
  if (GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0) flags |= TPM_RIGHTALIGN;
  const BOOL command = TrackPopupMenuEx(menu_, flags, where.x, where.y, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  return static_cast<UINT>(command);
}

UINT PopupMenu::ShowAtCursor(HWND owner) const {
  POINT where{};
  GetCursorPos(&where);
  return ShowAt(owner, where);
}

void PopupMenu::SetNextChoice(UINT command) {
  NextChoices().push_back(command);
}
std::size_t PopupMenu::PendingChoices() {
  return NextChoices().size();
}
void PopupMenu::Reset() {
  NextChoices().clear();
}

}  // namespace qvr::win32_common
