// Modal message boxes that tests can answer in advance: with a next answer set, the box is
// not shown and the call returns that answer at once, so no test ever blocks on a dialog.
// Neither kind of box disables the program's other windows: a tray icon and its menu stay
// usable while a box is open.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/windows_api.h"

namespace qvr::win32_common {

enum class BoxIcon { kNone, kInformation, kWarning, kError, kQuestion };

class ModalBox {
 public:
  // The system's message box; `buttons` is one of MB_OK, MB_OKCANCEL, MB_YESNO, ...;
  // returns the button pressed (IDOK, IDCANCEL, ...).
  static int Show(HWND owner, BoxIcon icon, std::wstring_view title, std::wstring_view text,
                  UINT buttons = MB_OK);
  // A box with buttons of its own, left to right, the first the default one; returns the
  // index of the one pressed, or -1 when the box was closed otherwise (Escape, close box).
  static int Choose(HWND owner, BoxIcon icon, std::wstring_view title, std::wstring_view text,
                    const std::vector<std::wstring>& buttons);

  // Control identifiers of the Choose box, for tests that drive it.
  static constexpr int kChoiceIconId = 10;
  static constexpr int kChoiceTextId = 11;
  static constexpr int kChoiceFirstButtonId = 100;  // then one up per button

  // Test hooks: answers for the boxes to come, first set first used; for Choose the answer
  // is the button index.
  static void SetNextAnswer(int answer);
  static void SetNextChoice(int index);
  struct Asked {
    std::wstring title;
    std::wstring text;
  };
  // Every box asked for since the last Reset, shown or pre-answered, oldest first.
  static const std::vector<Asked>& AskedSoFar();
  // Answers set but not used yet.
  static std::size_t PendingAnswers();
  // Forgets the answers not used yet and the boxes asked for.
  static void Reset();
};

}  // namespace qvr::win32_common
