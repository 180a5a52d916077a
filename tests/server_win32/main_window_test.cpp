// The server's hidden window on Win32: never shown, its test panel made from the rules (places,
// captions, font, tab order), the tray icon with its tooltip and one-entry menu driven as the
// shell and the keyboard drive it, "Send", the memo and "&Beenden".
#include "server/win32/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/top_level.h"
#include "server/win32/resource_ids.h"
#include "tests/server/server_test_support.h"
#include "tests/win32_common/gui_test_support.h"
#include "win32_common/message_loop.h"
#include "win32_common/popup_menu.h"
#include "win32_common/text.h"
#include "win32_common/tray_icon.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::server::win32 {
namespace {

namespace gui = win32_common::test;
using win32_common::TrayIcon;
using win32_common::WindowText;

// What reaches the top level while it lives.
class TopLevelCatcher {
 public:
  // The handler keeps the what() text of each std::exception that reaches the top level. The
  // destructor puts the previous handler back, so catchers nest.
  TopLevelCatcher()
      : previous_(base::SetTopLevelHandler([this](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            messages_.emplace_back(e.what());
          }
        })) {}
  ~TopLevelCatcher() { base::SetTopLevelHandler(previous_); }
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  base::ExceptionHandler previous_;
  std::vector<std::string> messages_;
};

// A window whose core listens on an ephemeral port and writes into recorded slots.
class ServerWindowTest : public testing::Test {
 protected:
  // Port 0 lets the system choose an ephemeral port, so tests never collide on a fixed one.
  ServerWindowTest() { MakeWindow(0); }
  ~ServerWindowTest() override { win32_common::PopupMenu::Reset(); }

  void MakeWindow(std::uint16_t port) {
    // The old window is destroyed before the new one is built, so its listener and tray icon are
    // gone first.
    window_.reset();
    window_ = std::make_unique<MainWindow>(ServerCoreOptions{.port = port, .slots = &slots_},
                                           [this] { ++exits_; });
  }

  HWND Control(PanelControl control) const { return window_->Control(control); }
  void Type(PanelControl control, const wchar_t* text) { SetWindowTextW(Control(control), text); }
  void PressSend() { SendMessageW(Control(PanelControl::kSendButton), BM_CLICK, 0, 0); }
  // The shell's report of a mouse message on the icon.
  void TrayMouse(UINT mouse_message) {
    // Posts what the shell sends: the icon id in wParam and the mouse message in lParam.
    PostMessageW(window_->TrayWindow(), TrayIcon::kCallbackMessage, TrayIcon::kIconId,
                 mouse_message);
  }
  bool RunUntil(const std::function<bool()>& done) {
    // Pumps this thread's messages until done is true or gui::kPatience runs out, and returns
    // false on a timeout.
    return win32_common::RunMessagesUntil(done, gui::kPatience);
  }

  win32_common::WindowDispatcher dispatcher_;
  test::RecordingSlots slots_;
  int exits_ = 0;
  std::unique_ptr<MainWindow> window_;
  gui::Watchdog watchdog_;
};

TEST_F(ServerWindowTest, WindowIsHiddenWithItsCaptionClientAreaAndNoTaskbarButton) {
  const int dpi = win32_common::ScreenDpi();
  EXPECT_EQ(WindowText(window_->hwnd()), L"MainForm");
  RECT client;
  GetClientRect(window_->hwnd(), &client);
  // A 690 by 420 client area at 96 DPI, scaled to the screen's DPI.
  EXPECT_EQ(client.right, win32_common::ScalePixels(690, dpi));
  EXPECT_EQ(client.bottom, win32_common::ScalePixels(420, dpi));
  // A tool window gets no taskbar button.
  EXPECT_TRUE(GetWindowLongPtrW(window_->hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  for (HWND window : gui::ThreadWindows()) {
    // Only the text's length is streamed to identify a failing window.
    EXPECT_FALSE(IsWindowVisible(window)) << WindowText(window).size();
  }
  for (const PanelControlLook& look : TestPanelControls()) {
    EXPECT_FALSE(IsWindowVisible(Control(look.control))) << look.object_name;
  }
}

TEST_F(ServerWindowTest, TestPanelControlsSitAtTheirPlacesWithTheirCaptionsAndFont) {
  const int dpi = win32_common::ScreenDpi();
  struct Row {
    const char* name;
    int id;
    const wchar_t* window_class;
    const wchar_t* caption;
    RECT place;  // pixels at 96 DPI; a label's size is its caption's
  };
  // Rows follow the order of TestPanelControls, which is compared entry by entry.
  const Row rows[] = {
      {"TntLabel1", IDC_TntLabel1, L"Static", L"Action:", {8, 32, 0, 0}},
      {"TntLabel2", IDC_TntLabel2, L"Static", L"Param1:", {8, 64, 0, 0}},
      {"TntLabel3", IDC_TntLabel3, L"Static", L"Param2:", {8, 96, 0, 0}},
      {"edAction", IDC_edAction, L"Edit", L"", {56, 24, 369, 21}},
      {"edParam1", IDC_edParam1, L"Edit", L"", {56, 56, 369, 21}},
      {"edParam2", IDC_edParam2, L"Edit", L"", {56, 88, 369, 21}},
      {"TntButton1", IDC_TntButton1, L"Button", L"Send", {440, 85, 75, 25}},
      {"Memo1", IDC_Memo1, L"Edit", L"Memo1", {176, 128, 313, 201}},
  };
  ASSERT_EQ(std::size(rows), TestPanelControls().size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    const PanelControlLook& look = TestPanelControls()[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(look.object_name, row.name);
    HWND control = GetDlgItem(window_->hwnd(), row.id);
    ASSERT_EQ(control, Control(look.control));
    EXPECT_EQ(gui::ClassName(control), row.window_class);
    EXPECT_EQ(WindowText(control), row.caption);
    const RECT place = gui::PlaceInParent(control);
    EXPECT_EQ(place.left, win32_common::ScalePixels(row.place.left, dpi));
    EXPECT_EQ(place.top, win32_common::ScalePixels(row.place.top, dpi));
    // In these rows right and bottom hold a width and height, not edges; 0 means only that the
    // label has some size is checked.
    if (row.place.right > 0) {
      EXPECT_EQ(place.right - place.left, win32_common::ScalePixels(row.place.right, dpi));
      EXPECT_EQ(place.bottom - place.top, win32_common::ScalePixels(row.place.bottom, dpi));
    } else {
      EXPECT_GT(place.right - place.left, 0);
      EXPECT_GT(place.bottom - place.top, 0);
    }
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Shell Dlg 2");
    // 8 points at the screen DPI: -MulDiv(8, 144, 72) is -16 at 144 DPI.
    EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));  // -11 at 96 DPI
  }
  EXPECT_TRUE(GetWindowLongPtrW(Control(PanelControl::kMemo), GWL_STYLE) & ES_MULTILINE);
  EXPECT_FALSE(GetWindowLongPtrW(Control(PanelControl::kActionEdit), GWL_STYLE) & ES_MULTILINE);
}

TEST_F(ServerWindowTest, TabRunsThroughTheTestPanelToTheMemoAndAround) {
  std::vector<int> walk;
  HWND at = Control(PanelControl::kActionEdit);
  // Five steps from the action edit come back to it, showing the tab order wraps around.
  for (int i = 0; i < 5; ++i) {
    at = GetNextDlgTabItem(window_->hwnd(), at, FALSE);
    walk.push_back(GetDlgCtrlID(at));
  }
  EXPECT_EQ(walk, (std::vector<int>{IDC_edParam1, IDC_edParam2, IDC_TntButton1, IDC_Memo1,
                                    IDC_edAction}));
}

TEST_F(ServerWindowTest, TrayIconHasItsTooltipItsPictureAndTheOneEntryMenu) {
  EXPECT_TRUE(window_->TrayIconShown());
  EXPECT_EQ(window_->TrayTooltip(), L"Quelvane Remote Server");
  HMENU menu = window_->TrayMenu().handle();
  ASSERT_EQ(GetMenuItemCount(menu), 1);
  wchar_t caption[64] = {};
  GetMenuStringW(menu, 0, caption, 64, MF_BYPOSITION);
  EXPECT_STREQ(caption, L"&Beenden");
  // The one entry's command id comes from MenuCommandOf for position 0.
  EXPECT_EQ(GetMenuItemID(menu, 0), MenuCommandOf(0));
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1));  // no default entry
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(window_->TrayPicture(), &info));
  BITMAP picture{};
  GetObjectW(info.hbmColor, sizeof picture, &picture);
  EXPECT_EQ(picture.bmWidth, GetSystemMetrics(SM_CXSMICON));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

TEST_F(ServerWindowTest, ClicksAndDoubleClicksOnTheIconDoNothing) {
  window_->Listen();
  for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_MBUTTONUP}) {
    TrayMouse(mouse);
  }
  bool flushed = false;
  // Posted after the mouse messages, so by the time it runs they have all been handled.
  dispatcher_.Post([&] { flushed = true; });
  ASSERT_TRUE(RunUntil([&] { return flushed; }));
  EXPECT_EQ(exits_, 0);
  EXPECT_TRUE(window_->Core().Listening());
  EXPECT_TRUE(window_->TrayIconShown());
  for (HWND window : gui::ThreadWindows()) EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(ServerWindowTest, BeendenPickedInTheRealMenuStopsTheListenerRemovesTheIconAndEnds) {
  window_->Listen();
  ASSERT_TRUE(window_->Core().Listening());
  // The menu opens on the right button; its loop takes the keys from the thread's queue.
  TrayMouse(WM_RBUTTONDOWN);
  TrayMouse(WM_RBUTTONUP);
  // VK_DOWN moves onto the single entry and VK_RETURN picks it, both taken by the menu's own loop.
  dispatcher_.Post([&] {
    gui::PostKey(window_->TrayWindow(), VK_DOWN);
    gui::PostKey(window_->TrayWindow(), VK_RETURN);
  });
  ASSERT_TRUE(RunUntil([&] { return exits_ > 0; }));
  EXPECT_EQ(exits_, 1);
  EXPECT_FALSE(window_->Core().Listening());
  EXPECT_FALSE(window_->TrayIconShown());
  EXPECT_FALSE(watchdog_.fired());
  // "TaskbarCreated" (a new shell) does not bring a removed icon back.
  SendMessageW(window_->TrayWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_FALSE(window_->TrayIconShown());
}

TEST_F(ServerWindowTest, MenuClosedWithoutAPickChangesNothing) {
  window_->Listen();
  TrayMouse(WM_RBUTTONUP);
  dispatcher_.Post([&] { gui::PostKey(window_->TrayWindow(), VK_ESCAPE); });
  bool after = false;
  // Posting twice lets the menu's loop handle Escape before `after` is set.
  dispatcher_.Post([&] { dispatcher_.Post([&] { after = true; }); });
  ASSERT_TRUE(RunUntil([&] { return after; }));
  EXPECT_EQ(exits_, 0);
  EXPECT_TRUE(window_->Core().Listening());
}

TEST_F(ServerWindowTest, IconComesBackWhenTheShellIsMadeAnew) {
  ASSERT_TRUE(window_->TrayIconShown());
  // A new shell loses its icons, so the window adds its icon again when told the taskbar was made
  // anew.
  SendMessageW(window_->TrayWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(window_->TrayIconShown());
}

TEST_F(ServerWindowTest, CloseMessageEndsAsBeendenDoes) {
  window_->Listen();
  PostMessageW(window_->hwnd(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return exits_ > 0; }));
  EXPECT_FALSE(window_->Core().Listening());
  EXPECT_TRUE(IsWindow(window_->hwnd()));  // the window goes with the object, not before
}

TEST_F(ServerWindowTest, SendWritesTheCommandDocumentOfTheFieldsAsTheyAre) {
  window_->Listen();
  Type(PanelControl::kActionEdit, L"SetPage");
  // Fields are sent exactly as typed, spaces included.
  Type(PanelControl::kParam1Edit, L" 12 ");
  Type(PanelControl::kParam2Edit, L"Gr\u00fc\u00dfe");
  PressSend();
  PressSend();  // each press sends its own document
  // WaitForCount waits until the two documents have arrived, since they arrive through the server.
  ASSERT_TRUE(slots_.WaitForCount(2));
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
      "<QuelvaneIPC><Remote><SetPage Param1=\" 12 \" Param2=\"Gr\xfc\xdf"
      "e\"/></Remote>"
      "</QuelvaneIPC>\n";
  EXPECT_EQ(slots_.Messages(), (std::vector<std::string>{expected, expected}));
  EXPECT_EQ(WindowText(Control(PanelControl::kActionEdit)), L"SetPage");  // not cleared
}

TEST_F(ServerWindowTest, RefusedActionGoesToTheTopLevelAndWritesNothing) {
  TopLevelCatcher caught;
  window_->Listen();
  Type(PanelControl::kActionEdit, L"Set Page");
  // "Set Page" holds a space, which an XML node name cannot, so the error goes to the top level
  // handler and nothing is written.
  PressSend();
  ASSERT_EQ(caught.messages(),
            (std::vector<std::string>{"Illegal character in node name \"Set Page\""}));
  EXPECT_TRUE(slots_.Messages().empty());
  // After the refusal, the panel still sends; empty parameter fields give empty attributes.
  Type(PanelControl::kActionEdit, L"Next");
  PressSend();
  ASSERT_TRUE(slots_.WaitForCount(1));
  EXPECT_NE(slots_.Messages().at(0).find("<Next Param1=\"\" Param2=\"\"/>"), std::string::npos);
}

TEST_F(ServerWindowTest, MemoShowsExactlyTheLatestRelayedMessage) {
  window_->Listen();
  HWND memo = Control(PanelControl::kMemo);
  EXPECT_EQ(WindowText(memo), L"Memo1");
  test::TestClient peer(window_->Core().ListeningPort());
  // A new client first receives the 18-byte greeting.
  EXPECT_EQ(peer.ReadExactly(18), "#1: QVRemote 0.1\r\n");
  const struct {
    std::string sent;
    std::wstring shown;
  } messages[] = {{"Hello\f", L"Hello"},
                  {"two\nlines\f", L"two\nlines"},
                  {"Gr\xfc\xdf"
                   "e\f",
                   L"Gr\u00fc\u00dfe"},
                  {"\f", L""}};
  std::size_t count = 0;
  for (const auto& m : messages) {
    peer.Send(m.sent);
    ++count;
    // Waits until the slot has recorded the message, so the memo has been updated.
    ASSERT_TRUE(RunUntil([&] { return slots_.Messages().size() == count; })) << m.sent;
    EXPECT_EQ(WindowText(memo), m.shown);
  }
  // The memo changes text while it stays hidden.
  EXPECT_FALSE(IsWindowVisible(memo));
}

TEST_F(ServerWindowTest, BindFailureLeavesTheTestPanelWorking) {
  // A first window holds an ephemeral port; a second one on that port cannot bind it.
  window_->Listen();
  const std::uint16_t taken = window_->Core().ListeningPort();
  MainWindow second(ServerCoreOptions{.port = taken, .slots = &slots_}, [] {});
  TopLevelCatcher caught;
  // RunGuarded sends the bind error to the top level handler instead of letting it escape.
  base::RunGuarded([&] { second.Listen(); });
  ASSERT_EQ(
      caught.messages(),
      (std::vector<std::string>{"Could not bind socket. Address and port are already in use."}));
  EXPECT_FALSE(second.Core().Listening());
  // The panel's Send still reaches the slots although the listener failed to bind.
  SetWindowTextW(second.Control(PanelControl::kActionEdit), L"Still");
  SendMessageW(second.Control(PanelControl::kSendButton), BM_CLICK, 0, 0);
  ASSERT_TRUE(slots_.WaitForCount(1));
  EXPECT_NE(slots_.Messages().at(0).find("<Still "), std::string::npos);
}

TEST(ServerTrayActivation, ShellEventsInTheRulesTerms) {
  // Shell tray events map one to one onto the activations the rules speak of.
  EXPECT_EQ(ActivationOf(win32_common::TrayEvent::kMenu), TrayActivation::kMenuRequest);
  EXPECT_EQ(ActivationOf(win32_common::TrayEvent::kClick), TrayActivation::kClick);
  EXPECT_EQ(ActivationOf(win32_common::TrayEvent::kDoubleClick), TrayActivation::kDoubleClick);
}

}  // namespace
}  // namespace qvr::server::win32
