/*
 * Builds the never-shown Qt main window from the toolkit-free tables, owns the server core and the
 * tray icon, and turns Qt signals into tray commands and test sends. Every slot runs its work
 * through base::RunGuarded, so exceptions go to the top-level handler instead of through Qt's
 * event loop.
 */
#include "server/qt/main_window.h"

#include <QCoreApplication>
#include <QFont>
#include <utility>

#include "base/top_level.h"
#include "qt_common/text.h"
#include "server/qt/server_icon.h"

namespace qvr::server::qt {

using qt_common::NameOf;
using qt_common::ToQString;

// Maps Qt's activation reasons onto tray activations; Unknown maps to none, and the activated slot
// ignores it.
std::optional<TrayActivation> ActivationOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return TrayActivation::kClick;
    case QSystemTrayIcon::DoubleClick:
      return TrayActivation::kDoubleClick;
    case QSystemTrayIcon::MiddleClick:
      return TrayActivation::kMiddleClick;
    case QSystemTrayIcon::Context:
      return TrayActivation::kMenuRequest;
    case QSystemTrayIcon::Unknown:
      break;
  }
  return std::nullopt;
}

MainWindow::MainWindow(ServerCoreOptions options, std::function<void()> on_exit)
    : on_exit_(std::move(on_exit)) {
  setObjectName(NameOf(kMainWindow.object_name));
  setWindowTitle(ToQString(kMainWindow.title));
  // A tool window gets no taskbar entry, should anything ever map it.
  setWindowFlag(Qt::Tool);
  QFont font(ToQString(kMainWindow.font_family));
  font.setPointSize(kMainWindow.font_points);
  setFont(font);
  resize(kMainWindow.width, kMainWindow.height);
  CreateTestPanel();
  CreateTray();
  // Made last, because its memo callback writes into memo_, which CreateTestPanel has set by now.
  core_ = std::make_unique<ServerCore>(options);
  core_->SetMemoChanged(
      [this](const std::u16string& text) { memo_->setPlainText(QString::fromStdU16String(text)); });
}

MainWindow::~MainWindow() {
  // What the core throws on its way out goes to the reporter, not out of a destructor.
  base::RunGuarded([this] { core_->Stop(); });
}

QWidget* MainWindow::Widget(PanelControl control) const {
  return controls_.at(static_cast<std::size_t>(control));
}

QWidget* MainWindow::MakeControl(const PanelControlLook& look) {
  const QString caption = ToQString(look.caption);
  QWidget* control = nullptr;
  switch (look.kind) {
    case PanelControlKind::kLabel:
      control = new QLabel(caption, this);
      break;
    case PanelControlKind::kEdit:
      control = new QLineEdit(caption, this);
      break;
    case PanelControlKind::kButton:
      control = new QPushButton(caption, this);
      break;
    case PanelControlKind::kMemo:
      control = new QPlainTextEdit(caption, this);
      break;
  }
  control->setObjectName(NameOf(look.object_name));
  // A zero width marks a label, which is placed at its point and sized to its caption; other
  // controls get their exact rectangle.
  if (look.place.width > 0) {
    control->setGeometry(look.place.x, look.place.y, look.place.width, look.place.height);
  } else {
    control->move(look.place.x, look.place.y);
    control->adjustSize();  // a label as large as its caption
  }
  return control;
}

void MainWindow::CreateTestPanel() {
  for (const PanelControlLook& look : TestPanelControls()) {
    // controls_ is indexed by the PanelControl value, so each control lands in its own slot
    // whatever the table's order.
    controls_.at(static_cast<std::size_t>(look.control)) = MakeControl(look);
  }
  // The casts rely on the table's kinds: these entries are the three edits, the Send button and
  // the memo.
  action_edit_ = static_cast<QLineEdit*>(Widget(PanelControl::kActionEdit));
  param1_edit_ = static_cast<QLineEdit*>(Widget(PanelControl::kParam1Edit));
  param2_edit_ = static_cast<QLineEdit*>(Widget(PanelControl::kParam2Edit));
  send_button_ = static_cast<QPushButton*>(Widget(PanelControl::kSendButton));
  memo_ = static_cast<QPlainTextEdit*>(Widget(PanelControl::kMemo));
  const std::vector<PanelControl> chain = TestPanelTabChain();
  // Each adjacent pair in the chain is linked, so focus moves action, param1, param2, Send, memo.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(Widget(chain[i - 1]), Widget(chain[i]));
  }
  connect(send_button_, &QPushButton::clicked, this,
          [this] { base::RunGuarded([this] { SendButtonClicked(); }); });
}

void MainWindow::CreateTray() {
  // The menu has no Qt parent, so the unique_ptr owns it; the icon below is parented to the window
  // instead.
  tray_menu_ = std::make_unique<QMenu>();
  tray_menu_->setObjectName(NameOf(kTrayMenuObjectName));
  for (const TrayMenuEntry& entry : TrayMenuEntries()) {
    QAction* action = tray_menu_->addAction(ToQString(entry.caption));
    action->setObjectName(NameOf(entry.object_name));
    // Copied so each action's lambda keeps its own command after the loop moves on.
    const TrayCommand command = entry.command;
    connect(action, &QAction::triggered, this,
            [this, command] { base::RunGuarded([this, command] { Run(command); }); });
  }
  // Qt adds the icon again by itself when the desktop's tray comes back (Windows
  // "TaskbarCreated", a new X11 tray manager, a new StatusNotifierWatcher on D-Bus).
  tray_icon_ = new QSystemTrayIcon(TrayPicture(), this);
  tray_icon_->setObjectName(NameOf(kTrayIconObjectName));
  tray_icon_->setToolTip(ToQString(kTrayTooltip));
  tray_icon_->setContextMenu(tray_menu_.get());
  connect(tray_icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            const auto activation = ActivationOf(reason);
            if (activation) base::RunGuarded([&] { Run(CommandFor(*activation)); });
          });
  tray_icon_->show();
}

void MainWindow::Listen() {
  core_->Listen();
}

void MainWindow::Quit() {
  Run(TrayCommand::kQuit);
}

// Every tray command, whether from the menu, the icon or Quit, goes through RunTrayCommand with
// the core and this window.
void MainWindow::Run(TrayCommand command) {
  RunTrayCommand(command, *core_, *this);
}

void MainWindow::RemoveTrayIcon() {
  tray_icon_->hide();
}

void MainWindow::EndProgram() {
  if (on_exit_) on_exit_();
}

void MainWindow::SendButtonClicked() {
  SendTestCommand(*core_, qt_common::ToU16(action_edit_->text()),
                  qt_common::ToU16(param1_edit_->text()), qt_common::ToU16(param2_edit_->text()));
}

void MainWindow::setVisible(bool) {
  // Any show request is turned into a hide, so the window stays off screen with all its widgets
  // alive.
  QWidget::setVisible(false);
}

}  // namespace qvr::server::qt
