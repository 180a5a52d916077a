// The client's main window: hidden for good, its tray icon and menu, the way it opens the
// settings dialog and ends the program, and the error box for a failed forward.
#include "client/qt/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/top_level.h"
#include "client/qt/error_box.h"
#include "client/qt/settings_dialog.h"
#include "ipc/slot_writer.h"
#include "qt_common/message_box.h"
#include "qt_common/qt_dispatcher.h"
#include "tests/client/forwarder_test_server.h"
#include "tests/client_qt/block_watcher.h"
#include "tests/qt_common/spin_until.h"
#include "tests/support/temp_dir.h"

namespace qvr::client::qt {
namespace {

using namespace std::chrono_literals;

using test::SpinUntil;

// The fixture builds a real MainWindow and SettingsDialog over one shared Settings. Message boxes
// go through qt_common::MessageBox, which records them, and uncaught errors are routed to
// ShowErrorBox.
class ClientMainFormTest : public ::testing::Test {
 protected:
  // Recorded boxes are cleared and ShowErrorBox is installed as the top-level handler. An
  // exception posted through the dispatcher therefore ends up as a recorded box.
  ClientMainFormTest() {
    qt_common::MessageBox::Reset();
    base::SetTopLevelHandler(&ShowErrorBox);
  }
  // The destructor undoes the constructor's setup, so no handler or recorded box leaks into the
  // next test.
  ~ClientMainFormTest() override {
    base::SetTopLevelHandler(nullptr);
    qt_common::MessageBox::Reset();
  }

  // LastBox returns an empty Asked when no box was shown. A comparison of its text then fails,
  // instead of reading from an empty list.
  static qt_common::MessageBox::Asked LastBox() {
    const auto& asked = qt_common::MessageBox::AskedSoFar();
    return asked.empty() ? qt_common::MessageBox::Asked{} : asked.back();
  }

  // The dialog is attached only after the window exists. Options default to {}; tests that need
  // the relay pass the port of a test server.
  void MakeForm(client::RelayClientOptions options = {}) {
    form_ = std::make_unique<MainWindow>(settings_, options);
    dialog_ = std::make_unique<SettingsDialog>(settings_);
    form_->SetSettingsDialog(dialog_.get());
  }

  // The tray icon is looked up by object name, so it must carry the name the tray rules fix.
  QSystemTrayIcon* Tray() { return form_->findChild<QSystemTrayIcon*>("CoolTrayIcon1"); }
  QAction* Action(const char* name) { return form_->findChild<QAction*>(name); }

  // Runs `trigger`; when it opens the dialog, `inside` runs in the dialog's loop and must
  // close it. Returns whether the dialog was open.
  bool OpensDialog(const std::function<void()>& trigger, const std::function<void()>& inside = {}) {
    bool opened = false;
    // This timer is queued before the trigger runs. If the trigger opens the dialog modally, the
    // timer fires inside the dialog's own loop. If it does not, the processEvents call below runs
    // the timer, which finds the dialog closed and leaves opened false.
    QTimer::singleShot(0, dialog_.get(), [&] {
      opened = dialog_->IsOpen();
      if (!opened) return;
      if (inside) inside();
      // Anything `inside` left open is cancelled, so the trigger's modal loop returns and the test
      // cannot hang.
      if (dialog_->IsOpen()) dialog_->reject();
    });
    trigger();
    // This runs the queued timer for a trigger that returned without starting a dialog loop.
    QCoreApplication::processEvents();
    return opened;
  }

  void Type(const QString& text) {
    auto* edit = dialog_->findChild<QLineEdit*>("edHost");
    // All existing text is selected first, so the typed text replaces the host instead of being
    // appended to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  void Send(std::string_view message) {
    // The message is written into the sender slot, the same way another program would do it. The
    // window's reader picks it up there. A short write fails the test at once.
    ipc::SlotWriter writer(client::kSenderSlotName);
    ASSERT_EQ(writer.Write(message.data(), static_cast<std::int32_t>(message.size())),
              static_cast<std::int32_t>(message.size()));
  }

  test::IsolatedUserDirs dirs_;
  qt_common::QtDispatcher dispatcher_;
  client::Settings settings_;
  // The window and dialog are declared after settings_, so they are destroyed before the Settings
  // they were built with.
  std::unique_ptr<MainWindow> form_;
  std::unique_ptr<SettingsDialog> dialog_;
};

TEST_F(ClientMainFormTest, WindowIsNeverShown) {
  MakeForm();
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("Remote Client (Sender)"));
  EXPECT_EQ(form_->size(), QSize(459, 292));
  EXPECT_FALSE(form_->isVisible());
  // Both show() and setVisible(true) are tried. The window must stay hidden either way, and no
  // top-level widget may become visible.
  form_->show();
  form_->setVisible(true);
  EXPECT_FALSE(form_->isVisible());
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  }
}

TEST_F(ClientMainFormTest, TrayIconHasTooltipPictureAndMenu) {
  MakeForm();
  QSystemTrayIcon* tray = Tray();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_EQ(tray->toolTip(), QStringLiteral("Quelvane Remote Client (Sender)"));
  // For each common tray size, the icon must give a pixmap of exactly that size.
  for (int size : {16, 24, 32, 48}) {
    EXPECT_EQ(tray->icon().pixmap(size, size).size(), QSize(size, size)) << size;
  }
  QMenu* menu = tray->contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), QStringLiteral("pmTray"));
  // No menu entry is marked as the default action.
  EXPECT_EQ(menu->defaultAction(), nullptr);
  std::vector<std::pair<QString, QString>> entries;
  for (QAction* action : menu->actions())
    entries.emplace_back(action->objectName(), action->text());
  const std::vector<std::pair<QString, QString>> expected = {{"Einstellungen1", "Einstellungen..."},
                                                             {"Beenden1", "Beenden"}};
  EXPECT_EQ(entries, expected);
}

// Each trigger goes through OpensDialog, which closes any dialog it opens. That is why the dialog
// must be hidden after every row, whether it opened or not.
TEST_F(ClientMainFormTest, MenuEntryAndDoubleClickOpenTheDialogOtherClicksDoNot) {
  MakeForm();
  const struct {
    const char* what;
    std::function<void()> trigger;
    bool opens;
  } cases[] = {
      {"Einstellungen...", [&] { Action("Einstellungen1")->trigger(); }, true},
      {"double click", [&] { emit Tray()->activated(QSystemTrayIcon::DoubleClick); }, true},
      {"single click", [&] { emit Tray()->activated(QSystemTrayIcon::Trigger); }, false},
      {"middle click", [&] { emit Tray()->activated(QSystemTrayIcon::MiddleClick); }, false},
      {"menu request", [&] { emit Tray()->activated(QSystemTrayIcon::Context); }, false},
      // A StatusNotifier host's single "activate" stands for the double click it lacks.
      {"host activate", [&] { form_->OnTrayActivated(TrayActivation::kHostActivate); }, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpensDialog(c.trigger), c.opens) << c.what;
    EXPECT_FALSE(dialog_->isVisible()) << c.what;
  }
}

// Qt's reasons are mapped per host kind. On a host that reports double clicks, Trigger is a plain
// click. On a StatusNotifier host, Trigger is a host activate. Unknown maps to nothing and gives
// nullopt.
TEST(ClientTrayActivation, QtReasonsInTheRulesTermsOnBothKindsOfHost) {
  using Reason = QSystemTrayIcon::ActivationReason;
  const struct {
    Reason reason;
    TrayHost host;
    std::optional<TrayActivation> activation;
  } cases[] = {
      {Reason::Trigger, TrayHost::kReportsDoubleClicks, TrayActivation::kClick},
      {Reason::Trigger, TrayHost::kStatusNotifier, TrayActivation::kHostActivate},
      {Reason::DoubleClick, TrayHost::kReportsDoubleClicks, TrayActivation::kDoubleClick},
      {Reason::DoubleClick, TrayHost::kStatusNotifier, TrayActivation::kDoubleClick},
      {Reason::MiddleClick, TrayHost::kStatusNotifier, TrayActivation::kMiddleClick},
      {Reason::Context, TrayHost::kReportsDoubleClicks, TrayActivation::kMenuRequest},
      {Reason::Unknown, TrayHost::kStatusNotifier, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ActivationOf(c.reason, c.host), c.activation) << static_cast<int>(c.reason);
  }
}

// While the dialog is open, a second double click and the menu entry must neither close it nor
// reload it. The typed host survives, and OK then stores "typed".
TEST_F(ClientMainFormTest, TrayStaysUsableWhileTheDialogIsOpen) {
  MakeForm();
  settings_.SetHost(u"stored");
  bool still_open = false;
  OpensDialog([&] { Action("Einstellungen1")->trigger(); },
              [&] {
                Type(QStringLiteral("typed"));
                // Both extra openings happen while the dialog is open. still_open records that
                // neither of them closed it.
                emit Tray()->activated(QSystemTrayIcon::DoubleClick);
                Action("Einstellungen1")->trigger();
                still_open = dialog_->IsOpen();
                dialog_->accept();
              });
  EXPECT_TRUE(still_open);
  EXPECT_EQ(settings_.Host(), u"typed");
}

// The dialog is opened from a timer inside QApplication::exec, so quitting from within the dialog
// has a running loop to end. The typed host is dropped because quitting cancels the dialog.
TEST_F(ClientMainFormTest, BeendenEndsTheLoopAndClosesAnOpenDialogAsCancelled) {
  MakeForm();
  settings_.SetHost(u"stored");
  bool dialog_was_open = false;
  QTimer::singleShot(0, form_.get(), [&] {
    OpensDialog([&] { Action("Einstellungen1")->trigger(); },
                [&] {
                  dialog_was_open = true;
                  Type(QStringLiteral("typed"));
                  Action("Beenden1")->trigger();
                });
  });
  // A return value of 0 shows that the loop ended normally once Beenden was triggered.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(dialog_was_open);
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(settings_.Host(), u"stored");
}

TEST_F(ClientMainFormTest, BeendenWithoutDialogEndsTheLoop) {
  MakeForm();
  QTimer::singleShot(0, form_.get(), [&] { Action("Beenden1")->trigger(); });
  EXPECT_EQ(QApplication::exec(), 0);
}

// Each case throws on the dispatcher, and the handler shows the innermost exception's text. A
// period is added unless the text already ends in ".", "!" or "-". For example, "Wirklich?"
// becomes "Wirklich?." and "Pfad /" becomes "Pfad /.", while "Fertig!" stays as it is. With nested
// exceptions, "inner" is shown and "outer" is not.
TEST_F(ClientMainFormTest, ErrorBoxShowsInnermostTextWithItsPeriodUnderTheProgramTitle) {
  const struct {
    std::function<void()> raise;
    QString text;
  } cases[] = {
      {[] { throw client::ConnectTimeoutError(); }, "Connect timed out."},
      {[] { throw client::SocketError(10061, "Connection refused."); },
       "Socket Error # 10061\nConnection refused."},
      {[] { throw std::runtime_error("Host unknown"); }, "Host unknown."},
      {[] { throw std::runtime_error("Wirklich?"); }, "Wirklich?."},
      {[] { throw std::runtime_error("Fertig!"); }, "Fertig!"},
      {[] { throw std::runtime_error("Ende -"); }, "Ende -"},
      {[] { throw std::runtime_error("Pfad /"); }, "Pfad /."},
      {[] {
         try {
           throw std::runtime_error("inner");
         } catch (...) {
           std::throw_with_nested(std::runtime_error("outer"));
         }
       },
       "inner."},
  };
  for (const auto& c : cases) {
    // One OK answer is queued for each case. When PendingAnswers drops to zero, the box has been
    // shown and answered.
    qt_common::MessageBox::SetNextAnswer(QMessageBox::Ok);
    // The throw runs on the dispatcher, so the exception reaches the top-level handler rather than
    // the test.
    dispatcher_.Post(c.raise);
    EXPECT_TRUE(SpinUntil([] { return qt_common::MessageBox::PendingAnswers() == 0; }));
    EXPECT_EQ(LastBox().text, c.text);
    // The test program is client_qt_test: up to its first period, the first character as
    // it is.
    EXPECT_EQ(LastBox().title, QStringLiteral("client_qt_test"));
  }
}

// The visible message box, if one is open.
QMessageBox* OpenBox() {
  // OpenBox returns the first visible QMessageBox among the top-level widgets, or null if there is
  // none.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->isVisible()) return box;
  }
  return nullptr;
}

// Shows a real error box for `message` and runs `inside` while it is open; the box is then
// answered with OK. Returns whether `inside` ran.
bool WhileErrorBoxOpen(std::string_view message, const std::function<void(QMessageBox&)>& inside) {
  bool ran = false;
  // This timer is queued before ShowErrorText, so it runs inside the box's own loop. If no box is
  // open at that point, ran stays false and the caller's check fails.
  QTimer::singleShot(0, [&] {
    QMessageBox* box = OpenBox();
    if (!box) return;
    ran = true;
    inside(*box);
    box->button(QMessageBox::Ok)->click();
  });
  // A 10 s timer rejects a box that nobody closed, so the test fails instead of hanging. It is
  // destroyed when the function returns, so it cannot fire later.
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [] {
    ADD_FAILURE() << "the error box stayed open";
    if (QMessageBox* box = OpenBox()) box->reject();
  });
  rescue.start(10000);
  ShowErrorText(message);
  return ran;
}

// While the main window exists, the box must not block other windows. The box must also be
// critical, offer only OK, carry the program's title, gain its period and sit within 40 px of the
// centre of the available screen.
TEST_F(ClientMainFormTest, ErrorBoxBlocksNoOtherWindowAndOpensMidScreen) {
  MakeForm();
  BlockWatcher other;
  other.show();
  EXPECT_TRUE(WhileErrorBoxOpen("Verbindung weg", [&](QMessageBox& box) {
    EXPECT_FALSE(other.blocked);
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("client_qt_test"));
    EXPECT_EQ(box.text(), QStringLiteral("Verbindung weg."));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((box.frameGeometry().center() - centre).manhattanLength(), 40);
  }));
  // Once the main window is gone, a box (such as the end step's) blocks the whole program;
  // the watcher sees that.
  dialog_.reset();
  // The dialog is released first, then the window, so a later box has no main window to attach to.
  form_.reset();
  EXPECT_TRUE(WhileErrorBoxOpen("Datei", [&](QMessageBox&) { EXPECT_TRUE(other.blocked); }));
}

TEST_F(ClientMainFormTest, FailedForwardShowsTheErrorAndTheProgramGoesOn) {
  std::uint16_t closed_port = 0;
  {
    // The server is opened only to learn a free port, then closed at once. Connecting to that port
    // afterwards is refused.
    test::ForwarderTestServer gone;
    closed_port = gone.port();
  }
  settings_.SetHost(u"127.0.0.1");
  MakeForm({.port = closed_port});
  // The window must own the slot; otherwise Send would reach no reader.
  ASSERT_TRUE(form_->Core().ReaderOwnsSlot());
  // The expected text is built from this platform's ECONNREFUSED number and message, so the test
  // holds however the system numbers that error. The final period is the one the error box adds.
  const QString refused =
      QStringLiteral("Socket Error # %1\n%2.")
          .arg(ECONNREFUSED)
          .arg(QString::fromStdString(
              std::error_code(ECONNREFUSED, std::generic_category()).message()));
  // The loop runs twice to show that the first failure does not stop the window from forwarding
  // the next message.
  for (int i = 0; i < 2; ++i) {
    qt_common::MessageBox::SetNextAnswer(QMessageBox::Ok);
    Send("abc");
    ASSERT_TRUE(SpinUntil([] { return qt_common::MessageBox::PendingAnswers() == 0; })) << i;
    EXPECT_EQ(LastBox().text, refused);
  }
}

TEST_F(ClientMainFormTest, OkWithANewHostEndsTheRelayConnectionAtOnce) {
  test::ForwarderTestServer server;
  settings_.SetHost(u"127.0.0.1");
  MakeForm({.port = server.port()});
  Send("one");
  // Each message arrives with a form feed appended, so "one" comes in as the four bytes "one\f" on
  // connection 0.
  ASSERT_TRUE(SpinUntil([&] { return server.Bytes(0).size() == 4; }));
  EXPECT_EQ(server.Bytes(0), "one\f");

  // The same host typed again keeps the connection.
  OpensDialog([&] { Action("Einstellungen1")->trigger(); },
              [&] {
                Type(QStringLiteral("127.0.0.1"));
                dialog_->accept();
              });
  Send("two");
  // Eight bytes, "one\f" plus "two\f", now sit on connection 0, and no second connection was made.
  ASSERT_TRUE(SpinUntil([&] { return server.Bytes(0).size() == 8; }));
  EXPECT_EQ(server.ConnectionCount(), 1u);

  // Another spelling of the same server is a new host: the connection ends now, and the
  // next message opens a new one.
  OpensDialog([&] { Action("Einstellungen1")->trigger(); },
              [&] {
                Type(QStringLiteral("localhost"));
                dialog_->accept();
              });
  // The peer close on connection 0 is seen before anything new is sent. This shows the connection
  // ended at OK, not at the next send.
  EXPECT_TRUE(server.WaitForPeerClose(0));
  Send("three");
  // "three\f" is six bytes and arrives on connection 1, the newly opened one.
  ASSERT_TRUE(SpinUntil([&] { return server.Bytes(1).size() == 6; }));
  EXPECT_EQ(server.Bytes(1), "three\f");
}

// Only one window at a time may own the slot. The second copy's reader does not get it. Once the
// first window is destroyed, a third window does get it.
TEST_F(ClientMainFormTest, ReleasingTheWindowFreesTheSlotForTheNextCopy) {
  MakeForm();
  EXPECT_TRUE(form_->Core().ReaderOwnsSlot());
  MainWindow second(settings_);
  EXPECT_FALSE(second.Core().ReaderOwnsSlot());
  dialog_.reset();
  form_.reset();
  MainWindow third(settings_);
  EXPECT_TRUE(third.Core().ReaderOwnsSlot());
}

}  // namespace
}  // namespace qvr::client::qt
