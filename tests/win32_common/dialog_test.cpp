/*
 * Tests Dialog through HostDialog, a small subclass built from the test template. In each test,
 * steps posted with Then run inside the dialog's own loop while it is open, and after Run returns
 * the test checks what those steps recorded. The tests cover the controls and their pixel places,
 * tab order, focus and selection on opening, and every way of closing. They also cover a second
 * Run while open, a quit request, a tray icon and menu used during the dialog, and an exception
 * thrown from a command handler.
 */
#include "win32_common/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/top_level.h"
#include "tests/win32_common/gui_test_support.h"
#include "tests/win32_common/test_resources.h"
#include "win32_common/icon.h"
#include "win32_common/message_loop.h"
#include "win32_common/popup_menu.h"
#include "win32_common/tray_icon.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::win32_common {
namespace {

// OnCommand throws for this id, so the test can watch where the exception goes.
constexpr int kThrowingCommand = 1234;

// A settings dialog in small: the edit shows `host` when the dialog opens, OK stores it.
class HostDialog : public Dialog {
 public:
  HostDialog() : Dialog(QVR_TEST_DIALOG, nullptr) {}

  // The nine characters of this text are why a fully selected edit reports a selection end of 9.
  std::wstring host = L"buehne-pc";
  int openings = 0;

 protected:
  // Runs on every opening, so openings counts the calls to Run that actually opened the dialog.
  void OnOpen() override {
    ++openings;
    SetWindowTextW(Item(QVR_TEST_EDIT_HOST), host.c_str());
  }
  // Only IDOK copies the edit into host; every other id, IDCANCEL included, leaves host as it was.
  bool OnCommand(int id, int notification) override {
    if (id == kThrowingCommand) throw std::runtime_error("command failed");
    if (id == IDOK) host = test::WindowText(Item(QVR_TEST_EDIT_HOST));
    return Dialog::OnCommand(id, notification);
  }
};

class DialogTest : public ::testing::Test {
 protected:
  // Runs `step` inside the dialog's loop, once the dialog is open. A step given from inside
  // a step runs after the messages that step has posted.
  void Then(std::function<void()> step) { dispatcher_.Post(std::move(step)); }
  HWND Item(int id) const { return dialog_.Item(id); }
  // The control id of the window that has the keyboard focus.
  int FocusId() const { return GetDlgCtrlID(GetFocus()); }

  // Declared before dialog_, so the dispatcher is built first and destroyed last.
  WindowDispatcher dispatcher_;
  HostDialog dialog_;
  test::Watchdog watchdog_;
};

TEST_F(DialogTest, IsMadeHiddenWithTheControlsOfItsTemplate) {
  // The dialog window exists from construction on but stays hidden until Run.
  EXPECT_FALSE(IsWindowVisible(dialog_.hwnd()));
  EXPECT_FALSE(dialog_.IsOpen());
  EXPECT_EQ(test::WindowText(dialog_.hwnd()), L"Test Konfiguration");
  struct Control {
    int id;
    const wchar_t* class_name;
    const wchar_t* text;
    bool enabled;
    RECT units;  // x, y, width, height in dialog units, as in the template
  };
  const Control controls[] = {
      {QVR_TEST_GROUP_FILTERS, L"Button", L"Diese Befehle übertragen", true, {5, 5, 182, 45}},
      {QVR_TEST_CHECK_MESSAGE,
       L"Button",
       L"Mitteilung an die Versammlung",
       false,
       {11, 15, 161, 10}},
      {QVR_TEST_CHECK_PAGE, L"Button", L"Foliennummer", false, {11, 30, 161, 10}},
      {QVR_TEST_GROUP_NETWORK, L"Button", L"Netzwerkeinstellungen", true, {5, 54, 182, 35}},
      {QVR_TEST_LABEL_HOST, L"Static", L"Host:", true, {11, 70, 17, 8}},
      {QVR_TEST_EDIT_HOST, L"Edit", L"", true, {30, 68, 150, 12}},
      {IDOK, L"Button", L"OK", true, {21, 100, 65, 15}},
      {IDCANCEL, L"Button", L"Cancel", true, {112, 100, 65, 15}},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    HWND item = Item(c.id);
    EXPECT_EQ(test::ClassName(item), c.class_name);
    EXPECT_EQ(test::WindowText(item), c.text);
    EXPECT_EQ(IsWindowEnabled(item) != FALSE, c.enabled);
    // The dialog manager turns the place and the size into pixels each on its own.
    RECT expected = c.units;
    // MapDialogRect converts right and bottom as if they were coordinates, so here they come out
    // as the width and height in pixels.
    MapDialogRect(dialog_.hwnd(), &expected);
    const RECT place = test::PlaceInParent(item);
    EXPECT_EQ(place.left, expected.left);
    EXPECT_EQ(place.top, expected.top);
    EXPECT_EQ(place.right - place.left, expected.right);
    EXPECT_EQ(place.bottom - place.top, expected.bottom);
  }
  for (int box : {QVR_TEST_CHECK_MESSAGE, QVR_TEST_CHECK_PAGE}) {
    // Both check boxes start unchecked.
    EXPECT_EQ(SendMessageW(Item(box), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  }
  RECT client;
  GetClientRect(dialog_.hwnd(), &client);
  // The client area is 198 by 130 dialog units, mapped the same way, so right and bottom hold the
  // pixel size.
  RECT expected{0, 0, 198, 130};
  MapDialogRect(dialog_.hwnd(), &expected);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  // The low word of DM_GETDEFID is the default button's id; OK being the default is what lets
  // Enter close with IDOK.
  EXPECT_EQ(LOWORD(SendMessageW(dialog_.hwnd(), DM_GETDEFID, 0, 0)), IDOK);
}

TEST_F(DialogTest, TabOrderSkipsTheDisabledBoxesAndTheGroupBoxes) {
  HWND dialog = dialog_.hwnd();
  // The disabled check boxes and the group boxes are skipped, so the first tab stop is the edit
  // and the order wraps from Cancel back to it.
  EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, FALSE), Item(QVR_TEST_EDIT_HOST));
  EXPECT_EQ(GetNextDlgTabItem(dialog, Item(QVR_TEST_EDIT_HOST), FALSE), Item(IDOK));
  EXPECT_EQ(GetNextDlgTabItem(dialog, Item(IDOK), FALSE), Item(IDCANCEL));
  EXPECT_EQ(GetNextDlgTabItem(dialog, Item(IDCANCEL), FALSE), Item(QVR_TEST_EDIT_HOST));
  // Going backwards from the edit wraps to Cancel.
  EXPECT_EQ(GetNextDlgTabItem(dialog, Item(QVR_TEST_EDIT_HOST), TRUE), Item(IDCANCEL));
}

TEST_F(DialogTest, OpeningFillsTheControlsAndFocusesTheEditWithItsTextSelected) {
  bool visible = false;
  std::wstring shown;
  int focus = 0;
  DWORD selection_end = 0;
  Then([&] {
    visible = IsWindowVisible(dialog_.hwnd());
    shown = test::WindowText(Item(QVR_TEST_EDIT_HOST));
    focus = FocusId();
    // With wParam 0, EM_GETSEL writes only the selection end; 9 equals the length of the initial
    // text, so all of it is selected.
    SendMessageW(Item(QVR_TEST_EDIT_HOST), EM_GETSEL, 0, reinterpret_cast<LPARAM>(&selection_end));
    // Posted rather than sent, so the dialog closes after this step returns.
    PostMessageW(dialog_.hwnd(), WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(dialog_.Run(), IDCANCEL);
  EXPECT_TRUE(visible);
  EXPECT_EQ(shown, L"buehne-pc");
  EXPECT_EQ(focus, QVR_TEST_EDIT_HOST);
  EXPECT_EQ(selection_end, 9u);
  EXPECT_FALSE(IsWindowVisible(dialog_.hwnd()));
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(DialogTest, TypingAndEnterStoreTheTextAndCloseWithOk) {
  Then([&] {
    HWND edit = Item(QVR_TEST_EDIT_HOST);
    // The whole text is selected on opening, so the typed text replaces it; its spaces are stored
    // unchanged.
    test::PostText(edit, L" buehne-2 ");  // replaces the selected text
    test::PostKey(edit, VK_RETURN);
  });
  EXPECT_EQ(dialog_.Run(), IDOK);
  EXPECT_EQ(dialog_.host, L" buehne-2 ");
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(DialogTest, EveryWayOfClosingGivesItsResultAndOnlyOkStores) {
  struct Case {
    const char* how;
    std::function<void(HWND dialog, HWND edit)> close;
    int expected;
  };
  const Case cases[] = {
      {"WM_COMMAND IDOK", [](HWND d, HWND) { PostMessageW(d, WM_COMMAND, IDOK, 0); }, IDOK},
      {"OK button", [](HWND d, HWND) { SendMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK},
      {"Enter", [](HWND, HWND e) { test::PostKey(e, VK_RETURN); }, IDOK},
      {"WM_COMMAND IDCANCEL", [](HWND d, HWND) { PostMessageW(d, WM_COMMAND, IDCANCEL, 0); },
       IDCANCEL},
      {"Cancel button", [](HWND d, HWND) { SendMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); },
       IDCANCEL},
      {"Escape", [](HWND, HWND e) { test::PostKey(e, VK_ESCAPE); }, IDCANCEL},
      {"close box", [](HWND d, HWND) { PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL},
  };
  // Each case opens the dialog again from a host of "before"; the reference to c stays valid
  // because Run returns before the loop moves on.
  for (const Case& c : cases) {
    dialog_.host = L"before";
    Then([&] {
      SetWindowTextW(Item(QVR_TEST_EDIT_HOST), L"after");
      c.close(dialog_.hwnd(), Item(QVR_TEST_EDIT_HOST));
    });
    EXPECT_EQ(dialog_.Run(), c.expected) << c.how;
    EXPECT_EQ(dialog_.host, c.expected == IDOK ? L"after" : L"before") << c.how;
    EXPECT_FALSE(dialog_.IsOpen()) << c.how;
  }
  // Seven cases, seven openings, so every close left the dialog ready to open again.
  EXPECT_EQ(dialog_.openings, 7);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(DialogTest, TabMovesTheFocusAndTheNextOpeningGivesItBack) {
  std::vector<int> focus;
  Then([&] {
    test::PostKey(GetFocus(), VK_TAB);
    // Nested so that each focus reading happens after the Tab key posted just before it has been
    // handled.
    Then([&] {
      focus.push_back(FocusId());
      test::PostKey(GetFocus(), VK_TAB);
      Then([&] {
        focus.push_back(FocusId());
        PostMessageW(dialog_.hwnd(), WM_COMMAND, IDCANCEL, 0);
      });
    });
  });
  EXPECT_EQ(dialog_.Run(), IDCANCEL);
  // Starting from the edit, two Tabs reach OK and then Cancel.
  EXPECT_EQ(focus, (std::vector<int>{IDOK, IDCANCEL}));

  int focus_on_reopening = 0;
  Then([&] {
    focus_on_reopening = FocusId();
    PostMessageW(dialog_.hwnd(), WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(dialog_.Run(), IDCANCEL);
  // The reopened dialog gives the focus back to the control that had it when it closed, here
  // Cancel, not the edit.
  EXPECT_EQ(focus_on_reopening, IDCANCEL);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(DialogTest, OpeningItAgainWhileOpenRaisesItAndReturnsAtOnce) {
  // Set to IDOK first, so a std::nullopt result is visible as a change.
  std::optional<int> again = IDOK;
  bool open_after = false;
  Then([&] {
    // A Run while the dialog is open does not open it again; it returns std::nullopt at once, and
    // OnOpen is not called a second time.
    again = dialog_.Run();
    open_after = dialog_.IsOpen() && IsWindowVisible(dialog_.hwnd());
    dialog_.End(IDOK);
  });
  EXPECT_EQ(dialog_.Run(), IDOK);
  EXPECT_EQ(again, std::nullopt);
  EXPECT_TRUE(open_after);
  EXPECT_EQ(dialog_.openings, 1);
}

TEST_F(DialogTest, QuitRequestCancelsTheDialogAndReachesTheLoopOutside) {
  Then([&] {
    SetWindowTextW(Item(QVR_TEST_EDIT_HOST), L"typed, not stored");
    // The request cancels the dialog without storing the typed text and leaves WM_QUIT with code 7
    // in the queue.
    RequestQuit(7);
  });
  EXPECT_EQ(dialog_.Run(), IDCANCEL);
  EXPECT_EQ(dialog_.host, L"buehne-pc");
  MSG quit;
  // PM_REMOVE also takes the quit message out of the queue, so it cannot end a later loop.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 7u);
}

// A right click on a tray icon, as the shell reports it.
void RightClick(HWND tray_window) {
  // The message carries the icon id as wParam and the mouse event as lParam.
  PostMessageW(tray_window, TrayIcon::kCallbackMessage, TrayIcon::kIconId, WM_RBUTTONUP);
}

TEST_F(DialogTest, TrayIconAndItsMenuStayUsableWhileTheDialogIsOpen) {
  constexpr UINT kOpen = 1;
  constexpr UINT kQuit = 2;
  PopupMenu menu;
  menu.Add(kOpen, L"Einstellungen...");
  menu.Add(kQuit, L"Beenden");
  Icon icon(QVR_TEST_ICON, Icon::Size::kSmall);
  std::vector<std::vector<UINT>> rounds = {{VK_DOWN, VK_RETURN}, {VK_UP, VK_RETURN}};
  std::vector<UINT> picked;
  std::vector<std::optional<int>> reopened;
  bool tray_enabled = false;
  // The callback is built before tray exists, so it reaches the tray through this pointer, which
  // is set before the first event is posted.
  TrayIcon* tray_seen = nullptr;
  TrayIcon tray(icon.handle(), L"Tray", [&](TrayEvent event) {
    // Only menu events are handled, and only for the two rounds in rounds.
    if (event != TrayEvent::kMenu || picked.size() >= rounds.size()) return;
    tray_enabled = IsWindowEnabled(tray_seen->window()) != FALSE;
    const std::vector<UINT> keys = rounds[picked.size()];
    // The keys are copied into the posted step, so they outlive this call; the step runs inside
    // the menu's own loop and picks the item.
    dispatcher_.Post([&, keys] {
      for (UINT key : keys) test::PostKey(tray_seen->window(), key);
    });
    // Round one, Down then Return, picks kOpen; round two, Up then Return, picks kQuit, as the
    // expected picks show.
    picked.push_back(menu.ShowAt(tray_seen->window(), POINT{300, 300}));
    if (picked.back() == kOpen) {
      // The dialog is already open, so this Run returns std::nullopt at once and openings stays 1.
      reopened.push_back(dialog_.Run());
      RightClick(tray_seen->window());  // the next round
    }
    // The quit request ends the outer Run with IDCANCEL.
    if (picked.back() == kQuit) RequestQuit(0);
  });
  tray_seen = &tray;
  Then([&] { RightClick(tray.window()); });
  EXPECT_EQ(dialog_.Run(), IDCANCEL);
  // Records whether the tray window stayed enabled while the dialog was open.
  EXPECT_TRUE(tray_enabled);
  EXPECT_EQ(picked, (std::vector<UINT>{kOpen, kQuit}));
  EXPECT_EQ(reopened, (std::vector<std::optional<int>>{std::nullopt}));
  EXPECT_EQ(dialog_.openings, 1);
  MSG quit;
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(DialogTest, ExceptionOfACommandGoesToTheTopLevelHandlerAndTheDialogStaysOpen) {
  int reported = 0;
  const base::ExceptionHandler previous =
      base::SetTopLevelHandler([&](std::exception_ptr) { ++reported; });
  bool open_after = false;
  Then([&] {
    PostMessageW(dialog_.hwnd(), WM_COMMAND, kThrowingCommand, 0);
    // Posted from inside the first step, so it runs after the throwing command has been handled.
    Then([&] {
      open_after = dialog_.IsOpen();
      PostMessageW(dialog_.hwnd(), WM_COMMAND, IDOK, 0);
    });
  });
  const std::optional<int> result = dialog_.Run();
  base::SetTopLevelHandler(previous);
  EXPECT_EQ(result, IDOK);
  // The exception is reported exactly once, the dialog stays open, and the later IDOK still closes
  // it with its result.
  EXPECT_EQ(reported, 1);
  EXPECT_TRUE(open_after);
}

TEST(DialogTemplates, MissingTemplateIsAnError) {
  // No template has id 4321, so constructing the dialog throws std::system_error.
  EXPECT_THROW(Dialog(4321, nullptr), std::system_error);
}

}  // namespace
}  // namespace qvr::win32_common
