// A popup menu that opens at the mouse, as a tray icon's menu does, and answers which entry
// was picked. It closes when the user clicks elsewhere. Tests can give the answer in
// advance: the menu is then not shown.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/windows_api.h"

namespace qvr::win32_common {

class PopupMenu {
 public:
  PopupMenu();
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Appends an entry; `command` must not be 0 (the answer for "nothing picked"). An "&"
  // in the text marks the entry's access key.
  void Add(UINT command, std::wstring_view text);
  void AddSeparator();

  // Brings `owner`'s program to the foreground, opens the menu at `where` (screen
  // coordinates) and waits until an entry is picked or the menu is closed; returns the
  // entry's command, or 0. Other messages of the thread go on being delivered meanwhile.
  UINT ShowAt(HWND owner, POINT where) const;
  // The same at the mouse position.
  UINT ShowAtCursor(HWND owner) const;

  HMENU handle() const { return menu_; }

  // Test hooks: answers for the menus to come, first set first used; a menu with an answer
  // set is not shown and returns it at once.
  static void SetNextChoice(UINT command);
  static std::size_t PendingChoices();
  static void Reset();

 private:
  HMENU menu_;
};

}  // namespace qvr::win32_common
