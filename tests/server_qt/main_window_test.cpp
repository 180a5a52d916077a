/*
 * Tests the server's hidden main window: its layout, tab order, tray icon and menu, the test panel
 * that writes command documents into the slot, and the memo that shows relayed messages. The
 * fixture creates the slot itself through a SlotDrain, so every document the window writes can be
 * read back with NextSlotMessage. The window listens on an ephemeral port and counts its exit
 * calls. Tests that need another port or dispatcher drop the fixture's window and build their own.
 */
#include "server/qt/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "command/command_document.h"
#include "ipc/slot_channel.h"
#include "qt_common/qt_dispatcher.h"
#include "tests/server_qt/gui_test_support.h"
#include "tests/support/counting_dispatcher.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

namespace qvr::server::qt {
namespace {

using test::SpinUntil;

// A core on an ephemeral port with the slot "Quelvane\Messages" owned by the test, in
// folders of its own.
class MainFormTest : public testing::Test {
 protected:
  MainFormTest() {
    // Built in the body, after all fields, so the slot is already owned and the dispatcher exists
    // when the window starts. Port 0 asks for an ephemeral port, and the exit callback only counts
    // calls.
    window_ = std::make_unique<MainWindow>(ServerCoreOptions{.port = 0}, [this] { ++exits_; });
  }

  // Without the slot, every NextSlotMessage would only time out after 10 s; failing here is
  // quicker and clearer.
  void SetUp() override { ASSERT_TRUE(slot_.Owns()); }

  std::string NextSlotMessage() { return slot_.Next(); }

  template <class T>
  T* Find(const char* name) {
    return window_->findChild<T*>(name);
  }

  test::IsolatedUserDirs dirs_;
  qt_common::QtDispatcher dispatcher_;
  test::SlotDrain slot_{kMessagesSlot};
  int exits_ = 0;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainFormTest, WindowHasItsCaptionSizeAndFont) {
  EXPECT_EQ(window_->objectName(), "MainForm");
  EXPECT_EQ(window_->windowTitle(), "MainForm");
  EXPECT_EQ(window_->size(), QSize(690, 420));
  EXPECT_EQ(window_->font().family(), "MS Shell Dlg 2");
  EXPECT_EQ(window_->font().pointSize(), 8);
  EXPECT_TRUE(window_->windowFlags().testFlag(Qt::Tool));
}

TEST_F(MainFormTest, ComponentsSitAtTheirPlacesWithTheirCaptions) {
  const struct {
    const char* name;
    QRect geometry;  // an empty size: the position alone is fixed
    QString caption;
  } cases[] = {
      {"TntLabel1", {8, 32, 0, 0}, "Action:"},   {"TntLabel2", {8, 64, 0, 0}, "Param1:"},
      {"TntLabel3", {8, 96, 0, 0}, "Param2:"},   {"edAction", {56, 24, 369, 21}, ""},
      {"edParam1", {56, 56, 369, 21}, ""},       {"edParam2", {56, 88, 369, 21}, ""},
      {"TntButton1", {440, 85, 75, 25}, "Send"}, {"Memo1", {176, 128, 313, 201}, "Memo1"},
  };
  for (const auto& c : cases) {
    QWidget* widget = Find<QWidget>(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(widget->pos(), c.geometry.topLeft()) << c.name;
    // Labels grow with their text, so only position is checked where the size is left empty.
    if (!c.geometry.size().isEmpty()) {
      EXPECT_EQ(widget->size(), c.geometry.size()) << c.name;
    }
    // The caption is read in whatever form the widget's kind holds text. The memo starts out
    // holding its own name, "Memo1".
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) caption = edit->text();
    if (auto* button = qobject_cast<QPushButton*>(widget)) caption = button->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) caption = memo->toPlainText();
    EXPECT_EQ(caption, c.caption) << c.name;
  }
  EXPECT_NE(Find<QLineEdit>("edAction"), nullptr);
  EXPECT_NE(Find<QPushButton>("TntButton1"), nullptr);
  EXPECT_NE(Find<QPlainTextEdit>("Memo1"), nullptr);
}

TEST_F(MainFormTest, TabOrderRunsThroughTheTestPanelToTheMemo) {
  std::vector<QString> order;
  QWidget* widget = Find<QWidget>("edAction");
  ASSERT_NE(widget, nullptr);
  order.push_back(widget->objectName());
  // The walk stops when it comes back to edAction or after 20 entries, so a chain that never
  // closes cannot loop for ever. Labels have no tab focus and are left out.
  for (QWidget* next = widget->nextInFocusChain(); next != widget && order.size() < 20;
       next = next->nextInFocusChain()) {
    if (next->focusPolicy() & Qt::TabFocus) order.push_back(next->objectName());
  }
  EXPECT_EQ(order,
            (std::vector<QString>{"edAction", "edParam1", "edParam2", "TntButton1", "Memo1"}));
}

TEST_F(MainFormTest, WindowIsNeverShown) {
  EXPECT_FALSE(window_->isVisible());
  window_->Listen();
  // Even an explicit show after Listen must not make the window or any other top-level widget
  // visible.
  window_->show();
  QApplication::processEvents();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->testAttribute(Qt::WA_WState_Visible));
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
  }
}

TEST_F(MainFormTest, TrayIconHasTooltipPictureAndOneEntryMenu) {
  QSystemTrayIcon* tray = window_->TrayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_EQ(tray->toolTip(), "Quelvane Remote Server");
  EXPECT_FALSE(tray->icon().isNull());
  EXPECT_FALSE(tray->icon().pixmap(16, 16).isNull());
  ASSERT_EQ(tray->contextMenu(), window_->TrayMenu());
  const auto actions = tray->contextMenu()->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), "&Beenden");
  EXPECT_EQ(actions[0]->objectName(), "Beenden1");
}

TEST_F(MainFormTest, LeftClickAndDoubleClickOnTheIconDoNothing) {
  window_->Listen();
  for (auto reason :
       {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
    // Trigger, double and middle clicks are sent straight through the icon's signal. None may
    // exit, stop the listener, open the menu or open a modal widget.
    Q_EMIT window_->TrayIcon()->activated(reason);
  }
  QApplication::processEvents();
  EXPECT_EQ(exits_, 0);
  EXPECT_TRUE(window_->Core().Listening());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->TrayMenu()->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainFormTest, SendWritesTheCommandDocumentIntoTheSlot) {
  window_->Listen();
  Find<QLineEdit>("edAction")->setText("SetPage");
  Find<QLineEdit>("edParam1")->setText("12");
  Find<QPushButton>("TntButton1")->click();
  Find<QPushButton>("TntButton1")->click();  // each press sends its own document
  // The action becomes the element's name, and both parameters are always written as attributes,
  // even when empty.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
      "<QuelvaneIPC><Remote><SetPage Param1=\"12\" Param2=\"\"/></Remote></QuelvaneIPC>\n";
  EXPECT_EQ(NextSlotMessage(), expected);
  EXPECT_EQ(NextSlotMessage(), expected);
}

TEST_F(MainFormTest, RefusedActionGoesToTheTopLevelAndWritesNothing) {
  test::TopLevelCatcher caught;
  window_->Listen();
  // A space cannot stand in an element name. The exception goes to the top-level handler, and no
  // document is written for this press.
  Find<QLineEdit>("edAction")->setText("Set Page");
  Find<QPushButton>("TntButton1")->click();
  ASSERT_EQ(caught.messages(),
            (std::vector<std::string>{"Illegal character in node name \"Set Page\""}));
  // The next message in the slot is the one sent after the refusal.
  Find<QLineEdit>("edAction")->setText("Next");
  Find<QPushButton>("TntButton1")->click();
  EXPECT_NE(NextSlotMessage().find("<Next Param1=\"\" Param2=\"\"/>"), std::string::npos);
}

TEST_F(MainFormTest, MemoShowsExactlyTheLatestRelayedMessage) {
  window_->Listen();
  auto* memo = Find<QPlainTextEdit>("Memo1");
  EXPECT_EQ(memo->toPlainText(), "Memo1");
  // ListeningPort is the port the core actually got for port 0. The server greets each connection
  // with a numbered version line.
  test::LoopbackPeer peer(window_->Core().ListeningPort());
  EXPECT_EQ(peer.ReadLine(), "#1: QVRemote 0.1\r\n");
  // A form feed ends a message. The memo is replaced, not appended to, and the same text goes into
  // the slot.
  peer.Send("Hello\f");
  ASSERT_TRUE(SpinUntil([&] { return memo->toPlainText() == "Hello"; }))
      << memo->toPlainText().toStdString();
  EXPECT_EQ(NextSlotMessage(), "Hello");
  peer.Send("second line\f");
  ASSERT_TRUE(SpinUntil([&] { return memo->toPlainText() == "second line"; }));
  EXPECT_EQ(NextSlotMessage(), "second line");
  peer.Send("\f");  // an empty message empties the memo
  ASSERT_TRUE(SpinUntil([&] { return memo->toPlainText().isEmpty(); }));
  EXPECT_EQ(NextSlotMessage(), "");
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainFormTest, BeendenStopsTheListenerAndEndsTheProgram) {
  window_->Listen();
  ASSERT_TRUE(window_->Core().Listening());
  // Beenden is the menu's only entry.
  window_->TrayMenu()->actions().at(0)->trigger();
  EXPECT_EQ(exits_, 1);
  EXPECT_FALSE(window_->Core().Listening());
  EXPECT_FALSE(window_->TrayIcon()->isVisible());
  window_.reset();  // the components go after the core has stopped
}

TEST_F(MainFormTest, MessageHandedOffWhileExitingIsDroppedAndNothingWaits) {
  // Counts what the core posts to the UI thread while passing it on to the fixture's dispatcher.
  test::CountingDispatcher counting(dispatcher_);
  window_.reset();
  window_ = std::make_unique<MainWindow>(ServerCoreOptions{.port = 0, .ui = &counting},
                                         [this] { ++exits_; });
  window_->Listen();
  test::LoopbackPeer peer(window_->Core().ListeningPort());
  EXPECT_EQ(peer.ReadLine(), "#1: QVRemote 0.1\r\n");
  peer.Send("late\f");
  // The connection's thread now waits for this thread, which has not run the hand-off.
  ASSERT_TRUE(test::Eventually([&] { return counting.posted > 0; }));
  // Exactly one hand-off is queued and none has run, since this thread has not processed events.
  ASSERT_EQ(counting.posted, 1);
  window_->Quit();  // returns although the connection waits on this thread
  EXPECT_EQ(exits_, 1);
  EXPECT_EQ(peer.ReadLine(), "");  // the connection was closed
  QApplication::processEvents();   // the pending hand-off finds nothing to reach
  EXPECT_EQ(Find<QPlainTextEdit>("Memo1")->toPlainText(), "Memo1");
  // The window goes before the local counting dispatcher it posts through.
  window_.reset();
  QApplication::processEvents();
}

TEST_F(MainFormTest, BindFailureLeavesTheTestPanelWorking) {
  // Holds a loopback port so the new window's bind on it has to fail.
  test::PortBlocker blocker;
  window_.reset();
  window_ = std::make_unique<MainWindow>(ServerCoreOptions{.port = blocker.port()}, [] {});
  test::TopLevelCatcher caught;
  // RunGuarded sends the bind error to the top-level handler, which the catcher records.
  base::RunGuarded([&] { window_->Listen(); });
  ASSERT_EQ(
      caught.messages(),
      (std::vector<std::string>{"Could not bind socket. Address and port are already in use."}));
  EXPECT_FALSE(window_->Core().Listening());
  Find<QLineEdit>("edAction")->setText("Still");
  // The test panel still writes to the slot without a listener.
  Find<QPushButton>("TntButton1")->click();
  EXPECT_NE(NextSlotMessage().find("<Still "), std::string::npos);
}

}  // namespace
}  // namespace qvr::server::qt
