// The settings dialog on Win32: its template held against the dialog's rules so the two
// cannot drift, the controls as the dialog manager makes them, and the dialog driven through
// the message queue as the keyboard and mouse drive it: what it shows, where the focus goes,
// which key or button gives which result, and what it stores.
#include "client/win32/settings_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/win32/resource_ids.h"
#include "tests/win32_common/dialog_resource.h"
#include "tests/win32_common/gui_test_support.h"
#include "win32_common/font.h"
#include "win32_common/message_loop.h"
#include "win32_common/text.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::client::win32 {
namespace {

namespace gui = win32_common::test;
using win32_common::WindowText;

// The template's conversion of the rules' pixels (96 DPI, 8-point shell dialog font, whose
// base units are 6 x 13 pixels on Windows): horizontal * 4 / 6, vertical * 8 / 13, rounded.
int UnitsAcross(int pixels) {
  // Doubling both sides rounds half up in integer maths: pixels * 4 / 6 becomes (pixels * 8 + 6) /
  // 12, so 100 pixels give 806 / 12 = 67, for 66.67.
  return (pixels * 4 * 2 + 6) / (6 * 2);
}
int UnitsDown(int pixels) {
  // The same for the vertical: (pixels * 16 + 13) / 26, so 100 pixels give 1613 / 26 = 62, for
  // 61.54.
  return (pixels * 8 * 2 + 13) / (13 * 2);
}

// The control's place in the dialog: a group box's children are the dialog's own in Win32.
ControlPlace PlaceInDialog(const SettingsControlLook& look) {
  // The rules place a control inside its parent, so each ancestor's offset is added until a
  // control without a parent is reached; a box at (8, 8) holding a control at (10, 20) gives (18,
  // 28).
  ControlPlace place = look.place;
  for (auto parent = look.parent; parent; parent = LookOf(*parent).parent) {
    place.x += LookOf(*parent).place.x;
    place.y += LookOf(*parent).place.y;
  }
  return place;
}

const wchar_t* ClassOf(ControlKind kind) {
  // Group boxes, check boxes and push buttons are all of the Button class and told apart by their
  // style, checked by ButtonStyleOf.
  switch (kind) {
    case ControlKind::kGroupBox:
    case ControlKind::kCheckBox:
    case ControlKind::kButton:
      return L"Button";
    case ControlKind::kLabel:
      return L"Static";
    case ControlKind::kEdit:
      return L"Edit";
  }
  // A kind outside the switch gives an empty class, which no template item matches.
  return L"";
}

DWORD ButtonStyleOf(ControlKind kind, bool is_default) {
  // Only the rules' default button expects BS_DEFPUSHBUTTON; other kinds give 0 and are compared
  // only when the class is Button.
  switch (kind) {
    case ControlKind::kGroupBox:
      return BS_GROUPBOX;
    case ControlKind::kCheckBox:
      return BS_AUTOCHECKBOX;
    case ControlKind::kButton:
      return is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    default:
      return 0;
  }
}

TEST(SettingsDialogTemplate, HoldsEveryControlOfTheRulesInOrderAtItsPlace) {
  // The template is read from the program's resources, so the test holds the rules against what
  // the dialog manager builds from.
  const gui::DialogResource dialog = gui::ReadDialogResource(IDD_dlSettings);
  EXPECT_EQ(dialog.title, win32_common::ToWide(kSettingsDialog.title));
  EXPECT_EQ(dialog.place.width, UnitsAcross(kSettingsDialog.width));
  EXPECT_EQ(dialog.place.height, UnitsDown(kSettingsDialog.height));
  EXPECT_EQ(dialog.font_points, kSettingsDialog.font_points);
  // "MS Shell Dlg" with DS_SHELLFONT is the system's way of asking for "MS Shell Dlg 2".
  EXPECT_EQ(dialog.font, L"MS Shell Dlg");
  EXPECT_TRUE(dialog.style & DS_SHELLFONT);
  // A dialog border: fixed size, no minimize or maximize box, a close box.
  EXPECT_FALSE(dialog.style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(dialog.style & WS_SYSMENU);

  const auto rules = SettingsDialogControls();
  // Asserted so the index loop below stays inside both lists.
  ASSERT_EQ(dialog.items.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const SettingsControlLook& look = rules[i];
    const gui::TemplateItem& item = dialog.items[i];
    // Names the control in every failure of this pass.
    SCOPED_TRACE(look.object_name);
    EXPECT_EQ(item.id, ControlId(look.control));
    EXPECT_EQ(item.window_class, ClassOf(look.kind));
    EXPECT_EQ(item.text, win32_common::ToWide(look.caption));
    EXPECT_EQ((item.style & WS_DISABLED) == 0, look.enabled);
    // A group box never expects a tab stop, whatever its tab order; the other controls expect one
    // exactly when the rules give a tab order of zero or more.
    EXPECT_EQ((item.style & WS_TABSTOP) != 0,
              look.tab_order >= 0 && look.kind != ControlKind::kGroupBox);
    if (item.window_class == L"Button") {
      // BS_TYPEMASK keeps only the button type bits, so other style bits leave the comparison
      // alone.
      EXPECT_EQ(item.style & BS_TYPEMASK, ButtonStyleOf(look.kind, look.control == kDefaultButton));
    }
    // Summed in pixels and then converted, so each value is rounded once rather than once per
    // nesting level.
    const ControlPlace pixels = PlaceInDialog(look);
    EXPECT_EQ(item.place, (gui::TemplateRect{UnitsAcross(pixels.x), UnitsDown(pixels.y),
                                             UnitsAcross(pixels.width), UnitsDown(pixels.height)}));
  }
  // OK and Cancel are the dialog manager's own, so Enter and Escape press them.
  EXPECT_EQ(ControlId(kDefaultButton), IDOK);
  EXPECT_EQ(ControlId(kCancelButton), IDCANCEL);
}

class SettingsDialogTest : public testing::Test {
 protected:
  // dialog_ is declared after settings_, so settings_ is already built when passed here; the null
  // owner leaves the dialog without one.
  SettingsDialogTest() : dialog_(settings_, nullptr) {
    // Each host change reports the host it replaced; the tests compare the recorded list.
    dialog_.SetOnHostChanged(
        [this](const std::u16string& before) { host_changes_.push_back(before); });
  }

  HWND Control(SettingsControl control) const { return dialog_.Control(control); }
  HWND Host() const { return Control(SettingsControl::kHostEdit); }
  std::wstring HostText() const { return WindowText(Host()); }
  bool Checked(SettingsControl control) const {
    // BST_INDETERMINATE counts as unchecked here.
    return SendMessageW(Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  std::optional<SettingsControl> Focused() const {
    // The focused window's id is matched against the rules; a focus outside them, or none, gives
    // nullopt.
    const int id = GetDlgCtrlID(GetFocus());
    for (const SettingsControlLook& look : SettingsDialogControls()) {
      if (ControlId(look.control) == id) return look.control;
    }
    return std::nullopt;
  }

  // Opens the dialog and runs `step` inside its loop; a step given from inside a step runs
  // after the messages that step has posted. Returns ShowModal's answer.
  int Open(std::function<void()> step) {
    // Posted before ShowModal, so the step runs inside the dialog's modal loop once that loop
    // pumps messages.
    dispatcher_.Post(std::move(step));
    const int result = dialog_.ShowModal();
    // These checks run for every Open, whichever way the step closed the dialog.
    EXPECT_FALSE(IsWindowVisible(dialog_.hwnd()));
    EXPECT_FALSE(dialog_.Model().IsOpen());
    return result;
  }
  // Queued behind the messages the current step has posted, so keys posted earlier are handled
  // first.
  void Then(std::function<void()> step) { dispatcher_.Post(std::move(step)); }
  // Replaces the host as the user would: all of it selected and deleted, then typed.
  void Type(std::wstring_view text) {
    // EM_SETSEL 0, -1 selects all; it is sent, so the selection is in place before the posted
    // Delete and characters are handled, and with empty `text` only the Delete happens and the
    // edit ends empty.
    SendMessageW(Host(), EM_SETSEL, 0, -1);
    gui::PostKey(Host(), VK_DELETE);
    gui::PostText(Host(), text);
  }

  win32_common::WindowDispatcher dispatcher_;
  gui::Watchdog watchdog_;
  Settings settings_;
  SettingsDialog dialog_;
  std::vector<std::u16string> host_changes_;
};

TEST_F(SettingsDialogTest, ControlsAreMadeAtTheTemplatesPlacesWithTheirCaptions) {
  EXPECT_FALSE(IsWindowVisible(dialog_.hwnd()));
  EXPECT_EQ(WindowText(dialog_.hwnd()), L"Remote Sender Konfiguration");
  const gui::DialogResource resource = gui::ReadDialogResource(IDD_dlSettings);
  for (const gui::TemplateItem& item : resource.items) {
    SCOPED_TRACE(item.id);
    HWND control = dialog_.Item(item.id);
    EXPECT_EQ(gui::ClassName(control), item.window_class);
    EXPECT_EQ(WindowText(control), item.text);
    // MapDialogRect converts each field on its own, left and right by the horizontal base unit,
    // top and bottom by the vertical, so width and height can travel in right and bottom.
    RECT expected{item.place.x, item.place.y, item.place.width, item.place.height};
    MapDialogRect(dialog_.hwnd(), &expected);
    const RECT place = gui::PlaceInParent(control);
    EXPECT_EQ(place.left, expected.left);
    EXPECT_EQ(place.top, expected.top);
    EXPECT_EQ(place.right - place.left, expected.right);
    EXPECT_EQ(place.bottom - place.top, expected.bottom);
  }
  RECT client;
  GetClientRect(dialog_.hwnd(), &client);
  RECT expected{0, 0, resource.place.width, resource.place.height};
  MapDialogRect(dialog_.hwnd(), &expected);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  // DM_GETDEFID gives the default button's id in its low word.
  EXPECT_EQ(LOWORD(SendMessageW(dialog_.hwnd(), DM_GETDEFID, 0, 0)), IDOK);
  EXPECT_NE(SendMessageW(dialog_.hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(SendMessageW(dialog_.hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog_.hwnd(), WM_GETFONT, 0, 0)), sizeof font,
             &font);
  // A negative lfHeight is a character height; 8 points at 96 DPI give -MulDiv(8, 96, 72) = -11.
  EXPECT_EQ(font.lfHeight, -MulDiv(8, win32_common::ScreenDpi(), 72));
}

TEST_F(SettingsDialogTest, TabWalksTheRulesChainSkippingTheGreyedBoxes) {
  std::vector<SettingsControl> expected;
  // The greyed boxes stand in the tab chain but take no focus, so only host, OK and Cancel remain.
  for (SettingsControl control : SettingsTabChain()) {
    if (TakesFocus(control)) expected.push_back(control);
  }
  ASSERT_EQ(expected,
            (std::vector<SettingsControl>{SettingsControl::kHostEdit, SettingsControl::kOkButton,
                                          SettingsControl::kCancelButton}));
  // The dialog manager's walk, and Tab pressed in the open dialog.
  HWND at = Control(expected.back());
  for (SettingsControl control : expected) {
    at = GetNextDlgTabItem(dialog_.hwnd(), at, FALSE);
    EXPECT_EQ(at, Control(control));
  }
  std::vector<std::optional<SettingsControl>> seen;
  // Each step reads the focus and posts Tab, and the next step is posted from inside it so it
  // reads the focus only after that Tab was handled; four readings, the three controls and then
  // the walk back to the host.
  Open([&] {
    seen.push_back(Focused());
    gui::PostKey(GetFocus(), VK_TAB);
    Then([&] {
      seen.push_back(Focused());
      gui::PostKey(GetFocus(), VK_TAB);
      Then([&] {
        seen.push_back(Focused());
        gui::PostKey(GetFocus(), VK_TAB);
        Then([&] {
          seen.push_back(Focused());
          dialog_.End(IDCANCEL);
        });
      });
    });
  });
  EXPECT_EQ(seen, (std::vector<std::optional<SettingsControl>>{
                      SettingsControl::kHostEdit, SettingsControl::kOkButton,
                      SettingsControl::kCancelButton, SettingsControl::kHostEdit}));
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(SettingsDialogTest, OpeningShowsTheStoredValuesGreyedBoxesAndFocusInHost) {
  // Every combination of the two boxes, with an empty host and one holding a non-ASCII letter and
  // an apostrophe.
  const struct {
    bool message;
    bool set_page;
    std::u16string host;
  } cases[] = {{true, true, u"pc-buehne"},
               {false, true, u""},
               {true, false, u"B\u00fchne's PC"},
               {false, false, u"10.0.0.7"}};
  for (const auto& c : cases) {
    settings_.SetFilterMessage(c.message);
    settings_.SetFilterPresenterSetPage(c.set_page);
    settings_.SetHost(c.host);
    bool checked = false;
    Open([&] {
      EXPECT_TRUE(IsWindowVisible(dialog_.hwnd()));
      EXPECT_EQ(Checked(SettingsControl::kFilterMessageBox), c.message);
      EXPECT_EQ(Checked(SettingsControl::kFilterSetPageBox), c.set_page);
      EXPECT_FALSE(IsWindowEnabled(Control(SettingsControl::kFilterMessageBox)));
      EXPECT_FALSE(IsWindowEnabled(Control(SettingsControl::kFilterSetPageBox)));
      EXPECT_EQ(HostText(), win32_common::ToWide(c.host));
      EXPECT_EQ(Focused(), SettingsControl::kHostEdit);
      // In the middle of the screen's work area.
      RECT frame;
      GetWindowRect(dialog_.hwnd(), &frame);
      RECT work;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      // Doubled centres are compared to avoid dividing: a difference of 2 is one pixel off the
      // work area's centre.
      EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 2);
      EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 2);
      checked = true;
      dialog_.End(IDCANCEL);
    });
    EXPECT_TRUE(checked);
  }
}

TEST_F(SettingsDialogTest, EveryWayOfClosingGivesItsResultAndOnlyOkStores) {
  struct Case {
    const char* how;
    std::function<void(HWND dialog, HWND host)> close;
    int result;
  };
  // Each case types "  after  " over "before" and then closes the dialog its own way.
  const Case cases[] = {
      {"OK button", [](HWND d, HWND) { SendMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); }, IDOK},
      {"Enter in host", [](HWND, HWND h) { gui::PostKey(h, VK_RETURN); }, IDOK},
      {"Cancel button", [](HWND d, HWND) { SendMessageW(GetDlgItem(d, IDCANCEL), BM_CLICK, 0, 0); },
       IDCANCEL},
      {"Escape", [](HWND, HWND h) { gui::PostKey(h, VK_ESCAPE); }, IDCANCEL},
      {"close box", [](HWND d, HWND) { PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL},
      {"quit request", [](HWND, HWND) { PostQuitMessage(0); }, IDCANCEL},
  };
  // In the quit case, PostQuitMessage inside the modal loop ends the dialog as cancelled and the
  // quit is posted again for an outer loop; the PeekMessageW below removes it so it cannot end the
  // next case's Open.
  for (const Case& c : cases) {
    settings_.SetHost(u"before");
    const int result = Open([&] {
      Type(L"  after  ");
      Then([&] { c.close(dialog_.hwnd(), Host()); });
    });
    EXPECT_EQ(result, c.result) << c.how;
    // OK stores the host exactly as typed, blanks and all.
    EXPECT_EQ(settings_.Host(), c.result == IDOK ? u"  after  " : u"before") << c.how;
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the quit request's repost
  }
  // Only OK and Enter store, each replacing "before", so "before" is reported twice; the four ways
  // of cancelling report nothing.
  EXPECT_EQ(host_changes_, (std::vector<std::u16string>{u"before", u"before"}));
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(SettingsDialogTest, OkWithTheSameHostAsksForNoNewConnection) {
  settings_.SetHost(u"same");
  // OK with the host unchanged stores it and reports no change.
  EXPECT_EQ(Open([&] { SendMessageW(GetDlgItem(dialog_.hwnd(), IDOK), BM_CLICK, 0, 0); }), IDOK);
  EXPECT_TRUE(host_changes_.empty());
  EXPECT_EQ(Open([&] {
              // Clearing the host counts as a change too: the empty host is stored and "same"
              // reported.
              Type(L"");
              Then([&] { gui::PostKey(Host(), VK_RETURN); });
            }),
            IDOK);
  EXPECT_EQ(settings_.Host(), u"");
  EXPECT_EQ(host_changes_, (std::vector<std::u16string>{u"same"}));
}

TEST_F(SettingsDialogTest, NextOpeningGivesTheFocusBackAndShowsTheStoredHostAgain) {
  settings_.SetHost(u"stored");
  Open([&] {
    Type(L"typed, then cancelled");
    // After the typing, this Tab moves to OK and the next step's Tab to Cancel; the Escape is
    // posted two steps later, so both Tabs are handled before the dialog is cancelled with the
    // focus on Cancel.
    gui::PostKey(Host(), VK_TAB);                     // to OK
    Then([&] { gui::PostKey(GetFocus(), VK_TAB); });  // to Cancel
    Then([&] { Then([&] { gui::PostKey(GetFocus(), VK_ESCAPE); }); });
  });
  // The model keeps where the focus was at closing, even when the dialog was cancelled.
  EXPECT_EQ(dialog_.Model().FocusOnOpen(), SettingsControl::kCancelButton);
  std::optional<SettingsControl> focus;
  std::wstring shown;
  Open([&] {
    focus = Focused();
    shown = HostText();
    dialog_.End(IDCANCEL);
  });
  EXPECT_EQ(focus, SettingsControl::kCancelButton);
  // The cancelled text is gone: the edit is filled from the stored host again.
  EXPECT_EQ(shown, L"stored");
  EXPECT_EQ(settings_.Host(), u"stored");
}

TEST_F(SettingsDialogTest, SecondRequestWhileOpenRaisesItAndLeavesWhatWasTyped) {
  settings_.SetHost(u"stored");
  int second = 0;
  bool still_open = false;
  std::wstring kept;
  Open([&] {
    Type(L"typed");
    Then([&] {
      // A second ShowModal while the dialog is open returns IDCANCEL at once from inside the
      // running loop; the dialog stays open with the typed text, and the OK below then stores it.
      second = dialog_.ShowModal();
      still_open = dialog_.Model().IsOpen() && IsWindowVisible(dialog_.hwnd());
      kept = HostText();
      SendMessageW(GetDlgItem(dialog_.hwnd(), IDOK), BM_CLICK, 0, 0);
    });
  });
  EXPECT_EQ(second, IDCANCEL);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(kept, L"typed");
  EXPECT_EQ(settings_.Host(), u"typed");
}

}  // namespace
}  // namespace qvr::client::win32
