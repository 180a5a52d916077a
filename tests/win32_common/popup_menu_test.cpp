/*
 * Tests PopupMenu on a two-entry menu owned by a hidden window, opening it for real and also
 * answering it from choices queued in advance. Real menus block in their own modal loop, so key
 * presses are queued as a dispatcher task before ShowAt; the task runs once the menu's loop pumps
 * the queue and posts the keys to the owner. The destructor resets the shared choice queue, and
 * the watchdog ends any menu a failing test leaves open.
 */
#include "win32_common/popup_menu.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/win32_common/gui_test_support.h"
#include "win32_common/hidden_window.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::win32_common {
namespace {

// Ids 1 and 2 match each entry's position plus one, as the first test checks.
constexpr UINT kSettings = 1;
constexpr UINT kQuit = 2;

class PopupMenuTest : public ::testing::Test {
 protected:
  PopupMenuTest() {
    menu_.Add(kSettings, L"Einstellungen...");
    menu_.Add(kQuit, L"&Beenden");
  }
  ~PopupMenuTest() override { PopupMenu::Reset(); }

  // Opens the menu for real; `keys` reach it through the thread's queue once it is open.
  UINT ShowAndPress(const std::vector<UINT>& keys) {
    dispatcher_.Post([this, keys] {
      // Keys go to the owner window, where the open menu's loop picks them up from the thread's
      // queue.
      for (UINT key : keys) test::PostKey(owner_.hwnd(), key);
    });
    return menu_.ShowAt(owner_.hwnd(), POINT{200, 200});
  }

  WindowDispatcher dispatcher_;
  HiddenWindow owner_{L"Menu owner"};
  PopupMenu menu_;
  test::Watchdog watchdog_;
};

TEST_F(PopupMenuTest, HoldsItsEntriesInOrder) {
  ASSERT_EQ(GetMenuItemCount(menu_.handle()), 2);
  std::vector<std::wstring> texts;
  for (int i = 0; i < 2; ++i) {
    wchar_t text[64];
    GetMenuStringW(menu_.handle(), static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    texts.emplace_back(text);
    EXPECT_EQ(GetMenuItemID(menu_.handle(), i), static_cast<UINT>(i + 1));
  }
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"Einstellungen...", L"&Beenden"}));
  // Id 0 is refused; 0 is also what ShowAt answers when nothing is picked.
  EXPECT_THROW(menu_.Add(0, L"no command"), std::invalid_argument);
}

TEST_F(PopupMenuTest, KeyboardPicksAnEntry) {
  struct Case {
    std::vector<UINT> keys;
    UINT expected;
  };
  const Case cases[] = {
      {{VK_DOWN, VK_RETURN}, kSettings},
      {{VK_DOWN, VK_DOWN, VK_RETURN}, kQuit},
      {{VK_UP, VK_RETURN}, kQuit},
      {{'B'}, kQuit},  // the access key
      {{VK_ESCAPE}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowAndPress(c.keys), c.expected) << "after " << c.keys.size() << " keys";
  }
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(PopupMenuTest, ClosedFromOutsideAnswersNothingPicked) {
  // Runs inside the menu's loop and ends it with no entry picked.
  dispatcher_.Post([] { EndMenu(); });
  EXPECT_EQ(menu_.ShowAt(owner_.hwnd(), POINT{200, 200}), 0u);
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(PopupMenuTest, AnswerSetInAdvanceIsUsedWithoutShowing) {
  // Queued choices come out first in, first out, one per ShowAtCursor.
  PopupMenu::SetNextChoice(kQuit);
  PopupMenu::SetNextChoice(kSettings);
  EXPECT_EQ(PopupMenu::PendingChoices(), 2u);
  bool ran_inside_a_menu = false;
  // Would run only if something pumped messages, which a queued answer never does.
  dispatcher_.Post([&] { ran_inside_a_menu = true; });
  EXPECT_EQ(menu_.ShowAtCursor(owner_.hwnd()), kQuit);
  EXPECT_EQ(menu_.ShowAtCursor(owner_.hwnd()), kSettings);
  EXPECT_EQ(PopupMenu::PendingChoices(), 0u);
  EXPECT_FALSE(ran_inside_a_menu);  // no menu loop ran
}

}  // namespace
}  // namespace qvr::win32_common
