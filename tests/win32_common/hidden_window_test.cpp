#include "win32_common/hidden_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/top_level.h"
#include "tests/win32_common/gui_test_support.h"

namespace qvr::win32_common {
namespace {

TEST(HiddenWindow, TopLevelWindowIsNeverShownAndHasNoTaskbarButton) {
  HiddenWindow window(L"Hidden main window");
  ASSERT_NE(window.hwnd(), nullptr);
  EXPECT_FALSE(IsWindowVisible(window.hwnd()));
  EXPECT_EQ(GetAncestor(window.hwnd(), GA_PARENT), GetDesktopWindow());
  EXPECT_NE(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  EXPECT_EQ(GetWindowLongPtrW(window.hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(test::WindowText(window.hwnd()), L"Hidden main window");
}

TEST(HiddenWindow, MessageOnlyWindowIsAmongTheMessageWindowsNotTheDesktops) {
  HiddenWindow window(L"Message window", {}, HiddenWindow::Kind::kMessageOnly);
  const std::wstring class_name = test::ClassName(window.hwnd());
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), L"Message window"),
            window.hwnd());
  // Not a child of the desktop. (Wine's FindWindowW finds message-only windows too, so it
  // cannot tell them apart here.)
  EXPECT_NE(GetAncestor(window.hwnd(), GA_PARENT), GetDesktopWindow());
}

TEST(HiddenWindow, HandlerAnswersTheMessagesItTakesAndLeavesTheRest) {
  std::vector<UINT> seen;
  HiddenWindow window(L"Handled", [&](UINT message, WPARAM wparam, LPARAM lparam) {
    seen.push_back(message);
    if (message == WM_APP + 5) return std::optional<LRESULT>(wparam + lparam);
    return std::optional<LRESULT>();
  });
  EXPECT_EQ(SendMessageW(window.hwnd(), WM_APP + 5, 40, 2), 42);
  // Not taken: the default procedure answers with the title's length.
  EXPECT_EQ(SendMessageW(window.hwnd(), WM_GETTEXTLENGTH, 0, 0), 7);
  EXPECT_NE(std::find(seen.begin(), seen.end(), UINT{WM_GETTEXTLENGTH}), seen.end());
}

TEST(HiddenWindow, HandlerExceptionGoesToTheTopLevelHandler) {
  int reported = 0;
  const base::ExceptionHandler previous =
      base::SetTopLevelHandler([&](std::exception_ptr) { ++reported; });
  HiddenWindow window(L"Throwing", [](UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_APP + 6) throw std::runtime_error("handler failed");
    return std::nullopt;
  });
  const LRESULT result = SendMessageW(window.hwnd(), WM_APP + 6, 0, 0);
  base::SetTopLevelHandler(previous);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(result, 0);  // the default procedure's answer
}

TEST(HiddenWindow, WindowGoesWithItsObject) {
  HWND hwnd;
  {
    HiddenWindow first(L"First");
    HiddenWindow second(L"Second");  // one class for all
    hwnd = first.hwnd();
    EXPECT_TRUE(IsWindow(hwnd));
  }
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(HiddenWindow, DesktopOfThisDisplayIsInteractive) {
  // The GUI tests run on a display; the headless suite's Wine prefix has none, and the
  // programs run headless there.
  EXPECT_TRUE(InteractiveDesktop());
}

}  // namespace
}  // namespace qvr::win32_common
