/*
 * Exercises ModalBox both with answers queued in advance, which show no window, and with real
 * boxes inspected and closed from inside their modal loops. The fixture resets ModalBox's shared
 * answer queue and record before and after each test so that no test sees another's leftovers.
 * WhenOpen posts a dispatcher task before the blocking Show or Choose call; the task runs only
 * once that call's modal loop pumps the queue, so it finds the box open. The watchdog closes a box
 * left open by a failing test, and each test checks that it never had to. ReadChoice gathers a
 * choice box's geometry for the layout assertions.
 */
#include "win32_common/modal_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win32_common/gui_test_support.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::win32_common {
namespace {

// Choose answers with an index into this list, and button i carries the id kChoiceFirstButtonId +
// i.
const std::vector<std::wstring> kCrashButtons = {L"send bug report", L"show bug report",
                                                 L"continue application", L"restart application",
                                                 L"close application"};

class ModalBoxTest : public ::testing::Test {
 protected:
  ModalBoxTest() { ModalBox::Reset(); }
  ~ModalBoxTest() override { ModalBox::Reset(); }

  // Runs `inspect` on the open box titled `title` from inside its modal loop; records a
  // failure when no such box is open.
  void WhenOpen(const std::wstring& title, std::function<void(HWND)> inspect) {
    // The title is captured by value because the task runs after WhenOpen has returned.
    dispatcher_.Post([title, inspect = std::move(inspect)] {
      HWND box = test::FindVisibleWindow(title);
      if (box == nullptr) {
        // Copies each wide character into a char, which is enough for the ASCII titles used here.
        ADD_FAILURE() << "no box \"" << std::string(title.begin(), title.end()) << "\" open";
        return;
      }
      inspect(box);
    });
  }

  WindowDispatcher dispatcher_;
  // Closes any box still open after kPatience, so a test that never answers fails instead of
  // hanging.
  test::Watchdog watchdog_;
};

bool HasIcon(HWND box) {
  for (HWND child : test::Children(box)) {
    // SS_ICON is a value within the style's type bits, not a flag, so the type is masked out and
    // compared; a null icon handle counts as no icon.
    if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(child, STM_GETICON, 0, 0) != 0) {
      return true;
    }
  }
  return false;
}

std::vector<std::wstring> ChildTexts(HWND box) {
  std::vector<std::wstring> texts;
  for (HWND child : test::Children(box)) texts.push_back(test::WindowText(child));
  return texts;
}

TEST_F(ModalBoxTest, AnswersSetInAdvanceAreUsedInOrderAndEveryBoxIsRecorded) {
  // Both calls feed one queue, hence a count of 2; each Show or Choose then takes the oldest
  // answer without opening a window.
  ModalBox::SetNextAnswer(IDCANCEL);
  ModalBox::SetNextChoice(2);
  EXPECT_EQ(ModalBox::PendingAnswers(), 2u);
  EXPECT_EQ(ModalBox::Show(nullptr, BoxIcon::kError, L"Title 1", L"Text 1", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(ModalBox::Choose(nullptr, BoxIcon::kError, L"Title 2", L"Text 2", kCrashButtons), 2);
  EXPECT_EQ(ModalBox::PendingAnswers(), 0u);
  // Boxes answered from the queue are still recorded, in the order asked.
  ASSERT_EQ(ModalBox::AskedSoFar().size(), 2u);
  EXPECT_EQ(ModalBox::AskedSoFar()[0].title, L"Title 1");
  EXPECT_EQ(ModalBox::AskedSoFar()[1].text, L"Text 2");
  ModalBox::Reset();
  EXPECT_TRUE(ModalBox::AskedSoFar().empty());
}

TEST_F(ModalBoxTest, ErrorBoxShowsTitleTextErrorIconAndOneOkButton) {
  std::vector<std::wstring> texts;
  bool icon = false;
  WhenOpen(L"QVRemoteClient", [&](HWND box) {
    texts = ChildTexts(box);
    icon = HasIcon(box);
    // Closes the box only after its children have been read, since the texts and icon are gone
    // once it closes.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  // The default buttons must give only OK, which the Cancel check below confirms.
  const int answer = ModalBox::Show(nullptr, BoxIcon::kError, L"QVRemoteClient",
                                    L"Socket Error # 10061\nConnection refused.");
  EXPECT_EQ(answer, IDOK);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Socket Error # 10061\nConnection refused."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"OK"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), L"Cancel"), texts.end());
  EXPECT_TRUE(icon);
  EXPECT_FALSE(watchdog_.fired());
}

// All rectangles are in the box's client coordinates, as PlaceInParent returns them for child
// controls.
struct ChoiceLayout {
  std::vector<std::wstring> captions;
  std::vector<RECT> buttons;
  RECT text{};
  RECT icon{};
  RECT client{};
  std::wstring text_shown;
  bool icon_shown = false;
  int default_id = 0;
  int focus_id = 0;
  std::vector<bool> captions_fit;
};

ChoiceLayout ReadChoice(HWND box, std::size_t buttons) {
  ChoiceLayout layout;
  GetClientRect(box, &layout.client);
  // Controls are found by their fixed ids, not by position among the children.
  HWND text = GetDlgItem(box, ModalBox::kChoiceTextId);
  layout.text = test::PlaceInParent(text);
  layout.text_shown = test::WindowText(text);
  layout.icon = test::PlaceInParent(GetDlgItem(box, ModalBox::kChoiceIconId));
  layout.icon_shown = HasIcon(box);
  // DM_GETDEFID puts DC_HASDEFID in the high word, so only the low word is the id.
  layout.default_id = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
  // GetFocus reports this thread's focus, which is the box's focus because the read runs inside
  // its modal loop.
  layout.focus_id = GetDlgCtrlID(GetFocus());
  HDC dc = GetDC(box);
  // The box's own font is selected first, because a fresh DC's default font would measure
  // different widths.
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
  for (std::size_t i = 0; i < buttons; ++i) {
    HWND button = GetDlgItem(box, ModalBox::kChoiceFirstButtonId + static_cast<int>(i));
    layout.captions.push_back(test::WindowText(button));
    layout.buttons.push_back(test::PlaceInParent(button));
    SIZE extent{};
    GetTextExtentPoint32W(dc, layout.captions.back().c_str(),
                          static_cast<int>(layout.captions.back().size()), &extent);
    // Strictly narrower than the button, so a caption exactly as wide as its button counts as cut.
    layout.captions_fit.push_back(extent.cx <
                                  layout.buttons.back().right - layout.buttons.back().left);
  }
  ReleaseDC(box, dc);
  return layout;
}

bool Inside(const RECT& inner, const RECT& outer) {
  // Shared edges count as inside.
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

TEST_F(ModalBoxTest, ChoiceBoxLaysOutItsButtonsLeftToRightBelowTheText) {
  const std::wstring text = L"An error occurred in the application.";
  ChoiceLayout layout;
  WhenOpen(L"QVRemoteServer", [&](HWND box) {
    layout = ReadChoice(box, kCrashButtons.size());
    // The answer does not matter here; IDCANCEL just ends the loop.
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  });
  ModalBox::Choose(nullptr, BoxIcon::kError, L"QVRemoteServer", text, kCrashButtons);
  ASSERT_EQ(layout.captions, kCrashButtons);
  EXPECT_EQ(layout.text_shown, text);
  EXPECT_TRUE(layout.icon_shown);
  EXPECT_EQ(layout.default_id, ModalBox::kChoiceFirstButtonId);
  EXPECT_EQ(layout.focus_id, ModalBox::kChoiceFirstButtonId);
  EXPECT_TRUE(Inside(layout.text, layout.client));
  // The icon must end at or before the text's left edge, so the two sit side by side.
  EXPECT_LE(layout.icon.right, layout.text.left);
  for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
    const RECT& button = layout.buttons[i];
    EXPECT_TRUE(Inside(button, layout.client)) << "button " << i;
    EXPECT_TRUE(layout.captions_fit[i]) << "caption of button " << i << " is cut";
    EXPECT_GE(button.top, std::max(layout.text.bottom, layout.icon.bottom)) << "button " << i;
    EXPECT_EQ(button.top, layout.buttons[0].top) << "button " << i;
    if (i > 0) {
      // Strictly greater, so neighbouring buttons need at least a pixel between them.
      EXPECT_GT(button.left, layout.buttons[i - 1].right) << "button " << i;
    }
  }
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ModalBoxTest, ChoiceBoxAnswersTheButtonPressedOrMinusOneWhenClosed) {
  struct Case {
    const char* how;
    std::function<void(HWND)> act;
    int expected;
  };
  auto click = [](int index) {
    return [index](HWND box) {
      // BM_CLICK is sent synchronously; the button then notifies the box, which ends the loop with
      // that button's index.
      SendMessageW(GetDlgItem(box, ModalBox::kChoiceFirstButtonId + index), BM_CLICK, 0, 0);
    };
  };
  auto key = [](UINT virtual_key) {
    // Posted to the focused button so the loop's dialog handling turns Enter into the default
    // button and Escape into IDCANCEL.
    return [virtual_key](HWND) { test::PostKey(GetFocus(), virtual_key); };
  };
  const Case cases[] = {
      {"click on the first button", click(0), 0},
      {"click on the last button", click(4), 4},
      {"Enter: the default button", key(VK_RETURN), 0},
      {"Escape", key(VK_ESCAPE), -1},
      {"close box", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, -1},
  };
  // Each case opens a fresh box, and its WhenOpen task is queued just before that case's Choose.
  for (const Case& c : cases) {
    WhenOpen(L"Choice", c.act);
    EXPECT_EQ(ModalBox::Choose(nullptr, BoxIcon::kWarning, L"Choice", L"Which?", kCrashButtons),
              c.expected)
        << c.how;
  }
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ModalBoxTest, TabMovesTheFocusAlongTheButtons) {
  int focus_after_tabs = 0;
  WhenOpen(L"Tabs", [&](HWND) {
    // Each Tab moves focus one button along, from the first to the third.
    test::PostKey(GetFocus(), VK_TAB);
    test::PostKey(GetFocus(), VK_TAB);
    // Runs after the keys, inside the same loop.
    dispatcher_.Post([&] {
      focus_after_tabs = GetDlgCtrlID(GetFocus());
      // Space presses the focused third button, so Choose answers 2.
      test::PostKey(GetFocus(), VK_SPACE);
    });
  });
  EXPECT_EQ(ModalBox::Choose(nullptr, BoxIcon::kNone, L"Tabs", L"Which?", kCrashButtons), 2);
  EXPECT_EQ(focus_after_tabs, ModalBox::kChoiceFirstButtonId + 2);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ModalBoxTest, ChoiceWithoutButtonsIsRefused) {
  // Refused by throwing, before any window opens.
  EXPECT_THROW(ModalBox::Choose(nullptr, BoxIcon::kError, L"None", L"No buttons", {}),
               std::invalid_argument);
}

}  // namespace
}  // namespace qvr::win32_common
