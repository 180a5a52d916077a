#include "server/qt/main_window.h"

#include <QCoreApplication>
#include <QFont>
#include <utility>

#include "qt_common/top_level.h"
#include "server/qt/server_icon.h"

namespace qvr::server::qt {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(56, y, 369, 21);
  return edit;
}

}  // namespace

MainWindow::MainWindow(ServerCoreOptions options, std::function<void()> on_exit)
    : on_exit_(std::move(on_exit)) {
  setObjectName("MainForm");
  setWindowTitle("MainForm");
  // A tool window gets no taskbar entry, should anything ever map it.
  setWindowFlag(Qt::Tool);
  QFont font("MS Shell Dlg 2");
  font.setPointSize(8);
  setFont(font);
  resize(690, 420);
  CreateTestPanel();
  CreateTray();
  core_ = std::make_unique<ServerCore>(options);
  core_->SetMemoChanged(
      [this](const std::u16string& text) { memo_->setPlainText(QString::fromStdU16String(text)); });
}

MainWindow::~MainWindow() {
  // What the core throws on its way out goes to the reporter, not out of a destructor.
  qt_common::RunGuarded([this] { core_->Stop(); });
}

void MainWindow::CreateTestPanel() {
  action_label_ = MakeLabel(this, "TntLabel1", "Action:", 8, 32);
  param1_label_ = MakeLabel(this, "TntLabel2", "Param1:", 8, 64);
  param2_label_ = MakeLabel(this, "TntLabel3", "Param2:", 8, 96);
  action_edit_ = MakeEdit(this, "edAction", 24);
  param1_edit_ = MakeEdit(this, "edParam1", 56);
  param2_edit_ = MakeEdit(this, "edParam2", 88);
  send_button_ = new QPushButton("Send", this);
  send_button_->setObjectName("TntButton1");
  send_button_->setGeometry(440, 85, 75, 25);
  memo_ = new QPlainTextEdit("Memo1", this);
  memo_->setObjectName("Memo1");
  memo_->setGeometry(176, 128, 313, 201);
  QWidget::setTabOrder(action_edit_, param1_edit_);
  QWidget::setTabOrder(param1_edit_, param2_edit_);
  QWidget::setTabOrder(param2_edit_, send_button_);
  QWidget::setTabOrder(send_button_, memo_);
  connect(send_button_, &QPushButton::clicked, this,
          [this] { qt_common::RunGuarded([this] { SendButtonClicked(); }); });
}

void MainWindow::CreateTray() {
  tray_menu_ = std::make_unique<QMenu>();
  tray_menu_->setObjectName("PopupMenu1");
  quit_action_ = tray_menu_->addAction("&Beenden");
  quit_action_->setObjectName("Beenden1");
  connect(quit_action_, &QAction::triggered, this,
          [this] { qt_common::RunGuarded([this] { Quit(); }); });
  // Left click and double click stay unconnected: they do nothing. Qt adds the icon again
  // by itself when the desktop's tray comes back (Windows "TaskbarCreated", a new X11 tray
  // manager, a new StatusNotifierWatcher on D-Bus).
  tray_icon_ = new QSystemTrayIcon(TrayPicture(), this);
  tray_icon_->setObjectName("CoolTrayIcon1");
  tray_icon_->setToolTip("Quelvane Remote Server");
  tray_icon_->setContextMenu(tray_menu_.get());
  tray_icon_->show();
}

void MainWindow::Listen() {
  core_->Listen();
}

void MainWindow::Quit() {
  // The core's exit order: the listener stops (no connection waits on this thread any
  // more), then the writer goes; the memo and the other components follow with the window.
  core_->Stop();
  tray_icon_->hide();
  if (on_exit_) on_exit_();
}

void MainWindow::SendButtonClicked() {
  core_->SendCommand(action_edit_->text().toStdU16String(), param1_edit_->text().toStdU16String(),
                     param2_edit_->text().toStdU16String());
}

void MainWindow::setVisible(bool) {
  QWidget::setVisible(false);
}

}  // namespace qvr::server::qt
