/*
 * Tests TrayIcon against the real shell notification area rather than a mock. Presence is probed
 * with NIM_MODIFY, which fails for an icon the shell does not hold, and RemoveBehindItsBack
 * deletes the icon without TrayIcon knowing, as a restarted shell would. Mouse input is simulated
 * by sending the icon's callback message directly to its hidden window. The fixture supplies one
 * small icon from the test resources and a handler that records every event.
 */
#include "win32_common/tray_icon.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/win32_common/gui_test_support.h"
#include "tests/win32_common/test_resources.h"
#include "win32_common/icon.h"
#include "win32_common/message_loop.h"

namespace qvr::win32_common {
namespace {

// Whether the notification area holds the icon of `window`: changing an icon that is not
// there fails.
bool InNotificationArea(HWND window, HICON icon) {
  // The shell matches icons by window and uID, so only the icon field needs setting; a successful
  // probe just reapplies the same icon.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = TrayIcon::kIconId;
  data.uFlags = NIF_ICON;
  data.hIcon = icon;
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void RemoveBehindItsBack(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = TrayIcon::kIconId;
  // TrayIcon is not told, so its shown() stays true until it re-adds the icon.
  Shell_NotifyIconW(NIM_DELETE, &data);
}

class TrayIconTest : public ::testing::Test {
 protected:
  // "&Beenden" takes the icon away from inside the icon's own handler.
  static void RemoveInHandler(TrayIcon& tray) { tray.Remove(); }

  Icon icon_{QVR_TEST_ICON, Icon::Size::kSmall};
  std::vector<TrayEvent> events_;
  // events_ is declared before this member, so it already exists when the handler is built.
  TrayIcon::Handler record_ = [this](TrayEvent event) { events_.push_back(event); };
};

TEST_F(TrayIconTest, IconIsInTheNotificationAreaWhileTheObjectLives) {
  HWND window;
  {
    TrayIcon tray(icon_.handle(), L"Quelvane Remote Server", record_);
    window = tray.window();
    ASSERT_TRUE(tray.shown());
    EXPECT_TRUE(InNotificationArea(window, icon_.handle()));
    // The icon's window is only a message target and stays hidden.
    EXPECT_FALSE(IsWindowVisible(window));
  }
  // Probes with the saved handle after the object is gone.
  EXPECT_FALSE(InNotificationArea(window, icon_.handle()));
}

TEST_F(TrayIconTest, MouseActionsReachTheHandler) {
  TrayIcon tray(icon_.handle(), L"Mouse", record_);
  struct Case {
    WPARAM id;
    UINT mouse_message;
    std::optional<TrayEvent> expected;
  };
  // wParam carries the icon id and lParam the mouse message, so the id and the event are checked
  // separately.
  const Case cases[] = {
      {TrayIcon::kIconId, WM_RBUTTONUP, TrayEvent::kMenu},
      {TrayIcon::kIconId, WM_CONTEXTMENU, TrayEvent::kMenu},
      {TrayIcon::kIconId, WM_LBUTTONUP, TrayEvent::kClick},
      {TrayIcon::kIconId, WM_LBUTTONDBLCLK, TrayEvent::kDoubleClick},
      {TrayIcon::kIconId, WM_RBUTTONDOWN, std::nullopt},
      {TrayIcon::kIconId, WM_MOUSEMOVE, std::nullopt},
      {TrayIcon::kIconId + 1, WM_RBUTTONUP, std::nullopt},  // not our icon
  };
  for (const Case& c : cases) {
    events_.clear();
    SendMessageW(tray.window(), TrayIcon::kCallbackMessage, c.id, c.mouse_message);
    std::vector<TrayEvent> expected;
    if (c.expected) expected.push_back(*c.expected);
    EXPECT_EQ(events_, expected) << "mouse message " << c.mouse_message << ", icon " << c.id;
  }
}

TEST_F(TrayIconTest, RemovedIconLeavesForGoodWhileItsWindowStaysForItsHandler) {
  TrayIcon tray(icon_.handle(), L"Quelvane Remote Server", [&](TrayEvent event) {
    events_.push_back(event);
    // Removal happens inside the handler while its own message is still being dispatched.
    RemoveInHandler(tray);
  });
  ASSERT_TRUE(tray.shown());
  EXPECT_EQ(tray.tooltip(), L"Quelvane Remote Server");
  SendMessageW(tray.window(), TrayIcon::kCallbackMessage, TrayIcon::kIconId, WM_RBUTTONUP);
  EXPECT_EQ(events_, std::vector<TrayEvent>{TrayEvent::kMenu});
  EXPECT_FALSE(tray.shown());
  EXPECT_FALSE(InNotificationArea(tray.window(), icon_.handle()));
  // The window outlives the removal, so the handler's message can finish on it.
  EXPECT_TRUE(IsWindow(tray.window()));
  // A new shell does not bring it back.
  SendMessageW(tray.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_FALSE(tray.shown());
  EXPECT_FALSE(InNotificationArea(tray.window(), icon_.handle()));
}

TEST_F(TrayIconTest, TaskbarCreatedBroadcastAddsTheIconAgain) {
  TrayIcon tray(icon_.handle(), L"Again", record_);
  ASSERT_TRUE(tray.shown());
  RemoveBehindItsBack(tray.window());  // as a restarted shell has forgotten it
  ASSERT_FALSE(InNotificationArea(tray.window(), icon_.handle()));
  // The shell announces a new taskbar to every top-level window.
  PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  // Pumps until the icon is back or kPatience runs out.
  EXPECT_TRUE(RunMessagesUntil([&] { return InNotificationArea(tray.window(), icon_.handle()); },
                               test::kPatience));
  EXPECT_TRUE(tray.shown());
}

TEST_F(TrayIconTest, TaskbarCreatedWhileTheIconIsThereKeepsIt) {
  TrayIcon tray(icon_.handle(), L"Twice", record_);
  // Sent while the icon is still present, so re-adding must not remove it or clear shown().
  SendMessageW(tray.window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(tray.shown());
  EXPECT_TRUE(InNotificationArea(tray.window(), icon_.handle()));
}

}  // namespace
}  // namespace qvr::win32_common
