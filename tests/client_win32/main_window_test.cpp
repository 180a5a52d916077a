// The client's main window on Win32: hidden for good, its tray icon and menu driven as the
// shell and the keyboard drive them, the settings dialog opened by menu and double click,
// "Beenden" with and without an open dialog, the error box, and the relay connection that a
// new host ends.
#include "client/win32/main_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/top_level.h"
#include "client/win32/error_box.h"
#include "client/win32/resource_ids.h"
#include "client/win32/settings_dialog.h"
#include "ipc/slot_writer.h"
#include "tests/client/forwarder_test_server.h"
#include "tests/win32_common/gui_test_support.h"
#include "win32_common/message_loop.h"
#include "win32_common/modal_box.h"
#include "win32_common/text.h"
#include "win32_common/tray_icon.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::client::win32 {
namespace {

namespace gui = win32_common::test;
using win32_common::ModalBox;
using win32_common::TrayIcon;
using win32_common::WindowText;

// Each test builds its window through MakeForm and drives it through this thread's message queue;
// the window and the dialog are both given the one Settings member, and several tests end by
// checking that the watchdog has not fired.
class ClientWindowTest : public testing::Test {
 protected:
  ClientWindowTest() {
    // Clears the answers and records ModalBox holds, so LastBox and PendingAnswers see only what
    // this test asks.
    ModalBox::Reset();
    // With ShowErrorBox as the top-level handler, an exception thrown in a posted task ends in an
    // error box, which the error-box tests then read through ModalBox.
    base::SetTopLevelHandler(&ShowErrorBox);
  }
  ~ClientWindowTest() override {
    // The window lets go of the dialog before the dialog is destroyed, and the dialog, whose owner
    // is the window's handle, goes before the window; a test that has already released both leaves
    // form_ empty and skips this.
    if (form_) form_->SetSettingsDialog(nullptr);
    dialog_.reset();
    form_.reset();
    // Handler and ModalBox are set back so nothing from this test reaches the next one.
    base::SetTopLevelHandler(nullptr);
    ModalBox::Reset();
  }

  void MakeForm(RelayClientOptions options = {}) {
    // The dialog is made with the window's handle as its owner and then handed to the window,
    // which opens it from the menu entry and the double click.
    form_ = std::make_unique<MainWindow>(settings_, options);
    dialog_ = std::make_unique<SettingsDialog>(settings_, form_->hwnd());
    form_->SetSettingsDialog(dialog_.get());
  }

  // The shell's report of a mouse message on the icon.
  void TrayMouse(UINT mouse_message) {
    // Posted, not sent, so it waits its turn in the queue as the shell's callback would: the icon
    // id goes in wParam and the mouse message in lParam.
    PostMessageW(form_->TrayWindow(), TrayIcon::kCallbackMessage, TrayIcon::kIconId, mouse_message);
  }
  // A right click on the icon, then `keys` into the menu that opens.
  void PickWithKeys(std::vector<UINT> keys) {
    // The keys are posted from a task queued behind the right click, so they arrive after the
    // click has been handled and the menu's own loop takes them; with no default entry, Down then
    // Return picks the first entry, "Einstellungen...", and Up then Return the last, "Beenden".
    TrayMouse(WM_RBUTTONUP);
    dispatcher_.Post([this, keys] {
      for (UINT key : keys) gui::PostKey(form_->TrayWindow(), key);
    });
  }
  bool RunUntil(const std::function<bool()>& done) {
    // True if `done` held before gui::kPatience ran out, false otherwise, which the callers turn
    // into a failed expectation.
    return win32_common::RunMessagesUntil(done, gui::kPatience);
  }
  // Runs `step` in whatever loop runs once `ready` holds, looking again after the messages
  // posted meanwhile. (A menu's loop turns Return into a character posted behind everything
  // else, so counting tasks cannot tell when a pick has happened.)
  void When(std::function<bool()> ready, std::function<void()> step) {
    // The check is itself a posted task: while `ready` is false it posts itself again behind the
    // messages queued meanwhile, so it looks once per pass through the queue without growing the
    // stack; the lambdas given capture test locals by reference, so callers run RunUntil in the
    // same scope.
    dispatcher_.Post([this, ready, step] {
      if (ready()) {
        step();
      } else {
        When(ready, step);
      }
    });
  }
  // Both the model's flag and the visible window are required, so a step waiting on this finds the
  // dialog on screen.
  bool DialogOpen() const { return dialog_->Model().IsOpen() && IsWindowVisible(dialog_->hwnd()); }
  static bool InMenu() {
    // cbSize must be set for the call to succeed; if it fails, flags stay zero and the result is
    // false.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetCurrentThreadId(), &info);
    // Either menu flag counts, so a step waiting on !InMenu runs only once the tray menu has
    // closed.
    return (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)) != 0;
  }
  // Runs the messages posted so far (and what they post in turn, once).
  void Settle() {
    bool done = false;
    // The outer task is queued behind everything posted so far; the inner one it posts lands
    // behind whatever those messages posted while they ran, so `done` turns true one round later.
    dispatcher_.Post([&] { dispatcher_.Post([&] { done = true; }); });
    RunUntil([&] { return done; });
  }
  HWND Host() const { return dialog_->Control(SettingsControl::kHostEdit); }
  void Send(std::string_view message) {
    // A fresh writer per message; the ASSERT inside this void helper returns only from the helper,
    // so the test itself goes on to its next line.
    ipc::SlotWriter writer(kSenderSlotName);
    ASSERT_EQ(writer.Write(message.data(), static_cast<std::int32_t>(message.size())),
              static_cast<std::int32_t>(message.size()));
  }
  static ModalBox::Asked LastBox() {
    const auto& asked = ModalBox::AskedSoFar();
    // With no box asked yet this gives an empty Asked, so the comparisons fail on text and title
    // instead of reading past the end.
    return asked.empty() ? ModalBox::Asked{} : asked.back();
  }

  // Declared first, so it is destroyed after every other member.
  win32_common::WindowDispatcher dispatcher_;
  gui::Watchdog watchdog_;
  // Declared before form_ and dialog_, so it is built before them and destroyed after them.
  Settings settings_;
  std::unique_ptr<MainWindow> form_;
  std::unique_ptr<SettingsDialog> dialog_;
};

TEST_F(ClientWindowTest, WindowIsNeverShownAndHasNoTaskbarButton) {
  MakeForm();
  EXPECT_EQ(WindowText(form_->hwnd()), L"Remote Client (Sender)");
  // WS_EX_TOOLWINDOW keeps the hidden window off the taskbar.
  EXPECT_TRUE(GetWindowLongPtrW(form_->hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // Every window this thread owns, the not yet opened dialog included, is hidden.
  for (HWND window : gui::ThreadWindows()) EXPECT_FALSE(IsWindowVisible(window));
  // The dialog is owned by the hidden window, so it gets no taskbar button of its own.
  EXPECT_EQ(GetWindow(dialog_->hwnd(), GW_OWNER), form_->hwnd());
}

TEST_F(ClientWindowTest, TrayIconHasItsTooltipPictureAndTheTwoEntryMenu) {
  MakeForm();
  EXPECT_TRUE(form_->TrayIconShown());
  EXPECT_EQ(form_->TrayTooltip(), L"Quelvane Remote Client (Sender)");
  HMENU menu = form_->TrayMenu().handle();
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  std::vector<std::wstring> captions;
  for (int i = 0; i < 2; ++i) {
    wchar_t caption[64] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), caption, 64, MF_BYPOSITION);
    captions.emplace_back(caption);
  }
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"Einstellungen...", L"Beenden"}));
  // GetMenuDefaultItem gives -1 when no entry is the default, so the Down and Up picks used by the
  // other tests land on the first and the last entry.
  EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(form_->TrayPicture(), &info));
  BITMAP picture{};
  // Only the colour bitmap's width is read; GetIconInfo hands back its own copies of both bitmaps,
  // which are deleted below.
  GetObjectW(info.hbmColor, sizeof picture, &picture);
  EXPECT_EQ(picture.bmWidth, GetSystemMetrics(SM_CXSMICON));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // The shell sends TaskbarCreated to top-level windows after the taskbar restarts; sending it
  // directly checks the icon is still shown once the window has handled it.
  SendMessageW(form_->TrayWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(form_->TrayIconShown());
}

TEST_F(ClientWindowTest, MenuEntryAndDoubleClickOpenTheDialogOtherClicksDoNot) {
  MakeForm();
  // Each case touches the icon one way and says whether the dialog should open.
  const struct {
    const char* how;
    std::function<void()> touch;
    bool opens;
  } cases[] = {
      {"Einstellungen... in the menu",
       [&] {
         PickWithKeys({VK_DOWN, VK_RETURN});
       },
       true},
      {"double click",
       [&] {
         // The order a real double click produces: down, up, double click, up.
         TrayMouse(WM_LBUTTONDOWN);
         TrayMouse(WM_LBUTTONUP);
         TrayMouse(WM_LBUTTONDBLCLK);
         TrayMouse(WM_LBUTTONUP);
       },
       true},
      {"single click", [&] { TrayMouse(WM_LBUTTONUP); }, false},
      {"middle click", [&] { TrayMouse(WM_MBUTTONUP); }, false},
      {"menu closed with Escape", [&] { PickWithKeys({VK_ESCAPE}); }, false},
  };
  for (const auto& c : cases) {
    bool opened = false;
    bool settled = false;
    // The cases run one after another on the same window, so each must leave the dialog closed and
    // no menu open for the next one.
    c.touch();
    if (c.opens) {
      // An opening case closes the dialog as cancelled from inside its own loop as soon as it
      // shows, and passes once it has closed again.
      When([&] { return DialogOpen(); },
           [&] {
             opened = true;
             dialog_->End(IDCANCEL);
           });
      EXPECT_TRUE(RunUntil([&] { return opened && !dialog_->Model().IsOpen(); })) << c.how;
    } else {
      // A case that opens nothing waits until no menu is up (the Escape case opens one), then
      // Settle runs one more round so a dialog about to open would have had its chance before the
      // checks.
      When([] { return !InMenu(); }, [&] { settled = true; });
      EXPECT_TRUE(RunUntil([&] { return settled; })) << c.how;
      Settle();
      EXPECT_FALSE(dialog_->Model().IsOpen()) << c.how;
      EXPECT_FALSE(IsWindowVisible(dialog_->hwnd())) << c.how;
    }
  }
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ClientWindowTest, TrayStaysUsableWhileTheDialogIsOpenAndASecondRequestRaisesIt) {
  MakeForm();
  settings_.SetHost(u"stored");
  bool still_open = false;
  bool tray_enabled = false;
  PickWithKeys({VK_DOWN, VK_RETURN});
  When([&] { return DialogOpen(); },
       [&] {
         SetWindowTextW(Host(), L"typed");
         // A modal dialog normally disables its owner; here the tray window and the main window
         // must both stay enabled so the icon still answers.
         tray_enabled = IsWindowEnabled(form_->TrayWindow()) && IsWindowEnabled(form_->hwnd());
         // Two more requests while it is open: a double click on the icon and the menu entry.
         TrayMouse(WM_LBUTTONDBLCLK);         // a second request from the icon
         PickWithKeys({VK_DOWN, VK_RETURN});  // and one from the menu
         When([] { return !InMenu(); },
              [&] {
                // The same dialog is still open and still holds the unsaved "typed", so the second
                // requests raised it rather than opening it afresh.
                still_open = DialogOpen() && WindowText(Host()) == L"typed";
                // OK then stores the typed host, checked on settings_ below.
                SendMessageW(GetDlgItem(dialog_->hwnd(), IDOK), BM_CLICK, 0, 0);
              });
       });
  ASSERT_TRUE(RunUntil([&] { return still_open && !dialog_->Model().IsOpen(); }));
  EXPECT_TRUE(tray_enabled);
  EXPECT_EQ(settings_.Host(), u"typed");
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ClientWindowTest, BeendenClosesAnOpenDialogAsCancelledAndEndsTheLoop) {
  MakeForm();
  settings_.SetHost(u"stored");
  bool dialog_was_open = false;
  PickWithKeys({VK_DOWN, VK_RETURN});
  When([&] { return DialogOpen(); },
       [&] {
         dialog_was_open = true;
         SetWindowTextW(Host(), L"typed");
         PickWithKeys({VK_UP, VK_RETURN});  // "Beenden", the last entry
       });
  // The loop ends with 0 from "Beenden"; the checks below show the open dialog was closed first,
  // as cancelled, since the stored host is still "stored" although "typed" was in the edit.
  EXPECT_EQ(win32_common::RunMessageLoop(), 0);
  EXPECT_TRUE(dialog_was_open);
  EXPECT_FALSE(dialog_->Model().IsOpen());
  EXPECT_FALSE(IsWindowVisible(dialog_->hwnd()));
  EXPECT_EQ(settings_.Host(), u"stored");
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ClientWindowTest, BeendenWithoutDialogAndTheWindowsCloseEndTheLoop) {
  MakeForm();
  PickWithKeys({VK_UP, VK_RETURN});
  // The first loop ends from "Beenden" with no dialog open.
  EXPECT_EQ(win32_common::RunMessageLoop(), 0);
  // A close request to the window ends a second loop the same way.
  PostMessageW(form_->hwnd(), WM_CLOSE, 0, 0);
  EXPECT_EQ(win32_common::RunMessageLoop(), 0);
  EXPECT_TRUE(IsWindow(form_->hwnd()));  // the window goes with the object, not before
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ClientWindowTest, SessionEndRunsTheHandler) {
  MakeForm();
  int ended = 0;
  form_->SetOnSessionEnd([&] { ++ended; });
  // TRUE lets the session end go ahead; the handler has not run yet.
  EXPECT_EQ(SendMessageW(form_->hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(form_->hwnd(), WM_ENDSESSION, FALSE, 0);  // the session goes on
  EXPECT_EQ(ended, 0);
  // Only WM_ENDSESSION with TRUE, the session really ending, runs the handler, once for this one
  // message.
  SendMessageW(form_->hwnd(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(ended, 1);
}

TEST_F(ClientWindowTest, ErrorBoxShowsTheInnermostTextWithItsPeriodUnderTheProgramTitle) {
  // As the cases show: a text ending in "." or "!" is shown as it is, one ending in "?" or "/"
  // still gets a period, UTF-8 bytes come out as the same letters in wide text, SocketError adds
  // its number line, and of nested exceptions only the innermost text shows.
  const struct {
    std::function<void()> raise;
    std::wstring text;
  } cases[] = {
      {[] { throw ConnectTimeoutError(); }, L"Connect timed out."},
      {[] { throw SocketError(10061, "Connection refused."); },
       L"Socket Error # 10061\nConnection refused."},
      {[] { throw std::runtime_error("Host unknown"); }, L"Host unknown."},
      {[] { throw std::runtime_error("Wirklich?"); }, L"Wirklich?."},
      {[] { throw std::runtime_error("Fertig!"); }, L"Fertig!"},
      {[] { throw std::runtime_error("Pfad /"); }, L"Pfad /."},
      {[] {
         // The literal is split so the "e" is not read as part of the hex escape before it.
         throw std::runtime_error(
             "Gr\xc3\xbc\xc3\x9f"
             "e");
       },
       L"Gr\u00fc\u00dfe."},
      {[] {
         try {
           throw std::runtime_error("inner");
         } catch (...) {
           // throw_with_nested joins "outer" to the caught "inner"; the box shows "inner.".
           std::throw_with_nested(std::runtime_error("outer"));
         }
       },
       L"inner."},
  };
  // No window is made here: the handler works without one.
  for (const auto& c : cases) {
    // The queued answer lets the box return at once; PendingAnswers reaching zero shows the box
    // was asked.
    ModalBox::SetNextAnswer(IDOK);
    // Thrown inside a posted task, so it reaches the top-level handler the constructor installed.
    dispatcher_.Post(c.raise);
    EXPECT_TRUE(RunUntil([] { return ModalBox::PendingAnswers() == 0; }));
    EXPECT_EQ(LastBox().text, c.text);
    // The test program is client_win32_test.exe: up to its first period, the rest lower case.
    EXPECT_EQ(LastBox().title, L"client_win32_test");
  }
}

TEST_F(ClientWindowTest, ErrorBoxIsTheSystemsBoxWithErrorIconAndOneOkAndBlocksNoWindow) {
  MakeForm();
  bool seen = false;
  bool form_enabled = false;
  std::vector<std::wstring> buttons;
  std::wstring text;
  // ShowErrorText below blocks in the box's own loop, so this task, posted first, runs while the
  // box is up; with no answer queued in ModalBox the box on screen is the system's, and the posted
  // OK closes it.
  dispatcher_.Post([&] {
    // Found by its title, the test program's name.
    HWND box = gui::FindVisibleWindow(L"client_win32_test");
    ASSERT_NE(box, nullptr);
    seen = true;
    // Both windows still enabled while the box is up: the box blocks neither.
    form_enabled = IsWindowEnabled(form_->hwnd()) && IsWindowEnabled(form_->TrayWindow());
    for (HWND child : gui::Children(box)) {
      if (gui::ClassName(child) == L"Button") buttons.push_back(WindowText(child));
      // Only a Static with text is taken as the message.
      if (gui::ClassName(child) == L"Static" && !WindowText(child).empty()) {
        text = WindowText(child);
      }
    }
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ShowErrorText("Verbindung weg");
  EXPECT_TRUE(seen);
  EXPECT_TRUE(form_enabled);
  EXPECT_EQ(buttons, (std::vector<std::wstring>{L"OK"}));
  EXPECT_EQ(text, L"Verbindung weg.");
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ClientWindowTest, FailedForwardShowsTheErrorAndTheProgramGoesOn) {
  // A test server opened and closed at once leaves a port nobody listens on, so the connect is
  // refused with Winsock error 10061.
  std::uint16_t closed_port = 0;
  {
    test::ForwarderTestServer gone;
    closed_port = gone.port();
  }
  settings_.SetHost(u"127.0.0.1");
  MakeForm({.port = closed_port});
  // Send reaches the window only if its core's reader owns the slot.
  ASSERT_TRUE(form_->Core().ReaderOwnsSlot());
  // Twice: after the first failure and its box the program goes on, and the second message fails
  // the same way.
  for (int i = 0; i < 2; ++i) {
    ModalBox::SetNextAnswer(IDOK);
    Send("abc");
    ASSERT_TRUE(RunUntil([] { return ModalBox::PendingAnswers() == 0; })) << i;
    // rfind at position 0 returning 0 means the box text starts with that line.
    EXPECT_EQ(LastBox().text.rfind(L"Socket Error # 10061\n", 0), 0u) << i;
    EXPECT_EQ(LastBox().title, L"client_win32_test");
  }
}

TEST_F(ClientWindowTest, OkWithANewHostEndsTheRelayConnectionAtOnce) {
  test::ForwarderTestServer server;
  settings_.SetHost(u"127.0.0.1");
  MakeForm({.port = server.port()});
  Send("one");
  // "one" and the form feed that follows each message: 4 bytes on connection 0.
  ASSERT_TRUE(RunUntil([&] { return server.Bytes(0).size() == 4; }));
  EXPECT_EQ(server.Bytes(0), "one\f");

  // Opens the dialog from the menu, types `host` and presses Enter.
  const auto store_host = [&](const wchar_t* host) {
    bool typed = false;
    PickWithKeys({VK_DOWN, VK_RETURN});
    When([&] { return DialogOpen(); },
         [&, host] {
           // All of the host is selected, then the text and Enter are posted in queue order, so
           // Enter presses OK only after the new text is in.
           SendMessageW(Host(), EM_SETSEL, 0, -1);
           gui::PostText(Host(), host);
           gui::PostKey(Host(), VK_RETURN);
           typed = true;
         });
    ASSERT_TRUE(RunUntil([&] { return typed && !dialog_->Model().IsOpen(); }));
  };
  store_host(L"127.0.0.1");  // the same host keeps the connection
  Send("two");
  // 8 bytes: "one\f" then "two\f", still on the first connection.
  ASSERT_TRUE(RunUntil([&] { return server.Bytes(0).size() == 8; }));
  EXPECT_EQ(server.ConnectionCount(), 1u);

  store_host(L"localhost");  // another name for it is a new host: the connection ends now
  EXPECT_TRUE(server.WaitForPeerClose(0));
  EXPECT_EQ(settings_.Host(), u"localhost");
  Send("three");
  // "three" plus its form feed, 6 bytes, on the new connection 1.
  ASSERT_TRUE(RunUntil([&] { return server.Bytes(1).size() == 6; }));
  EXPECT_EQ(server.Bytes(1), "three\f");
  EXPECT_FALSE(watchdog_.fired());
}

TEST_F(ClientWindowTest, ReleasingTheWindowFreesTheSlotForTheNextCopy) {
  MakeForm();
  EXPECT_TRUE(form_->Core().ReaderOwnsSlot());
  {
    // A second window made while the first still lives.
    MainWindow second(settings_);
    EXPECT_FALSE(second.Core().ReaderOwnsSlot());
    EXPECT_TRUE(second.TrayIconShown());  // a second copy shows its own icon
  }
  // The same teardown order as the fixture's destructor; afterwards form_ is empty, so the
  // destructor skips its own.
  form_->SetSettingsDialog(nullptr);
  dialog_.reset();
  form_.reset();
  // With the first window gone, a new one takes the slot.
  MainWindow third(settings_);
  EXPECT_TRUE(third.Core().ReaderOwnsSlot());
}

TEST(ClientTrayActivation, ShellEventsInTheRulesTerms) {
  // Only a double click on the icon opens the settings; a click or the menu event gives no
  // command.
  EXPECT_EQ(CommandFor(ActivationOf(win32_common::TrayEvent::kDoubleClick)),
            TrayCommand::kOpenSettings);
  EXPECT_EQ(CommandFor(ActivationOf(win32_common::TrayEvent::kClick)), TrayCommand::kNothing);
  EXPECT_EQ(CommandFor(ActivationOf(win32_common::TrayEvent::kMenu)), TrayCommand::kNothing);
}

}  // namespace
}  // namespace qvr::client::win32
