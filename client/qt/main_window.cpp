#include "client/qt/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "client/qt/error_box.h"
#include "client/qt/icons.h"
#include "client/qt/settings_dialog.h"
#include "client/qt/tray_host.h"

namespace qvr::client::qt {

MainWindow::MainWindow(const Settings& settings, client::RelayClientOptions options,
                       ipc::SlotBackend& slot_backend)
    : core_(settings, options, slot_backend) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Remote Client (Sender)"));
  setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
  resize(459, 292);
  MoveToScreenCentre();  // the error boxes over it open there
  SetErrorBoxOwner(this);
  CreateTray();
  tray_icon_->show();
}

MainWindow::~MainWindow() {
  core_.Stop();
  delete tray_icon_;
  tray_icon_ = nullptr;
}

void MainWindow::CreateTray() {
  tray_menu_ = new QMenu(this);
  tray_menu_->setObjectName(QStringLiteral("pmTray"));
  settings_action_ = tray_menu_->addAction(QStringLiteral("Einstellungen..."));
  settings_action_->setObjectName(QStringLiteral("Einstellungen1"));
  connect(settings_action_, &QAction::triggered, this, &MainWindow::OpenSettings);
  quit_action_ = tray_menu_->addAction(QStringLiteral("Beenden"));
  quit_action_->setObjectName(QStringLiteral("Beenden1"));
  connect(quit_action_, &QAction::triggered, this, &MainWindow::Quit);

  tray_icon_ = new QSystemTrayIcon(SenderIcon(), this);
  tray_host_ = CurrentTrayHost();
  tray_icon_->setObjectName(QStringLiteral("CoolTrayIcon1"));
  tray_icon_->setToolTip(QStringLiteral("Quelvane Remote Client (Sender)"));
  tray_icon_->setContextMenu(tray_menu_);
  connect(tray_icon_, &QSystemTrayIcon::activated, this, &MainWindow::OnTrayActivated);
}

void MainWindow::SetSettingsDialog(SettingsDialog* dialog) {
  settings_dialog_ = dialog;
  if (!dialog) return;
  dialog->SetOnHostChanged(
      [this](const std::u16string& host_before) { core_.ApplyHost(host_before); });
}

void MainWindow::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
  // The double click opens the dialog, or "Activate" where the host has no double click; the
  // right button's menu is the tray icon's own business.
  if (client::ActivationOpensSettings(ToTrayActivation(reason), tray_host_)) OnTrayDoubleClick();
}

void MainWindow::OpenSettings() {
  if (settings_dialog_) settings_dialog_->ShowModal();
}

void MainWindow::OnTrayDoubleClick() {
  if (settings_dialog_) settings_dialog_->ShowModal();
}

void MainWindow::Quit() {
  if (settings_dialog_ && settings_dialog_->IsOpen()) settings_dialog_->reject();
  QCoreApplication::exit(0);
}

void MainWindow::MoveToScreenCentre() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect place = geometry();
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
}

void MainWindow::setVisible(bool visible) {
  if (!visible) QWidget::setVisible(false);
}

}  // namespace qvr::client::qt
