/*
 * Maps Qt's tray signals and menu actions onto the tray rules' commands for the hidden main
 * window, which owns the client core. Icon touches pass through ActivationOf and CommandFor, and
 * menu entries carry their own command. Both reach RunTrayCommand together with the dialog's
 * model, if any, and this window as the view that opens, cancels or ends. Destruction stops the
 * core before the icon is deleted.
 */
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
#include "qt_common/text.h"

namespace qvr::client::qt {

using qt_common::NameOf;
using qt_common::ToQString;

std::optional<TrayActivation> ActivationOf(QSystemTrayIcon::ActivationReason reason,
                                           TrayHost host) {
  // Example: a single click arrives as Trigger; on a kStatusNotifier host it becomes
  // kHostActivate, and on any other host kClick.
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return host == TrayHost::kStatusNotifier ? TrayActivation::kHostActivate
                                               : TrayActivation::kClick;
    case QSystemTrayIcon::DoubleClick:
      return TrayActivation::kDoubleClick;
    case QSystemTrayIcon::MiddleClick:
      return TrayActivation::kMiddleClick;
    case QSystemTrayIcon::Context:
      return TrayActivation::kMenuRequest;
    // Unknown falls through to the nullopt below, so the activated handler does nothing for it.
    case QSystemTrayIcon::Unknown:
      break;
  }
  return std::nullopt;
}

MainWindow::MainWindow(const Settings& settings, client::RelayClientOptions options,
                       ipc::SlotBackend& slot_backend)
    : core_(settings, options, slot_backend) {
  setObjectName(NameOf(kMainWindow.object_name));
  setWindowTitle(ToQString(kMainWindow.title));
  setFont(QFont(ToQString(kMainWindow.font_family), kMainWindow.font_points));
  resize(kMainWindow.width, kMainWindow.height);
  MoveToScreenCentre();  // the error boxes over it open there
  SetErrorBoxOwner(this);
  CreateTray();
  tray_icon_->show();
}

MainWindow::~MainWindow() {
  core_.Stop();
  // Deleted in the destructor body, after the core has stopped, so the icon goes before QWidget
  // destroys the other children.
  delete tray_icon_;
  tray_icon_ = nullptr;
}

void MainWindow::CreateTray() {
  tray_menu_ = new QMenu(this);
  tray_menu_->setObjectName(NameOf(kTrayMenuObjectName));
  for (const TrayMenuEntry& entry : TrayMenuEntries()) {
    QAction* action = tray_menu_->addAction(ToQString(entry.caption));
    action->setObjectName(NameOf(entry.object_name));
    // Copied out of the entry so each action's lambda holds its own command by value.
    const TrayCommand command = entry.command;
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
  }

  tray_icon_ = new QSystemTrayIcon(SenderIcon(), this);
  tray_host_ = CurrentTrayHost();
  tray_icon_->setObjectName(NameOf(kTrayIconObjectName));
  tray_icon_->setToolTip(ToQString(kTrayTooltip));
  tray_icon_->setContextMenu(tray_menu_);
  connect(tray_icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (const auto activation = ActivationOf(reason, tray_host_)) OnTrayActivated(*activation);
          });
}

void MainWindow::SetSettingsDialog(SettingsDialog* dialog) {
  settings_dialog_ = dialog;
  if (!dialog) return;
  dialog->SetOnHostChanged(
      [this](const std::u16string& host_before) { core_.ApplyHost(host_before); });
}

void MainWindow::OnTrayActivated(TrayActivation activation) {
  Run(CommandFor(activation));
}

void MainWindow::Quit() {
  Run(TrayCommand::kQuit);
}

void MainWindow::Run(TrayCommand command) {
  // A destroyed dialog gives a null model pointer, which RunTrayCommand receives as it is.
  RunTrayCommand(command, settings_dialog_ ? &settings_dialog_->Model() : nullptr, *this);
}

void MainWindow::OpenSettingsDialog() {
  if (settings_dialog_) settings_dialog_->ShowModal();
}

void MainWindow::CancelSettingsDialog() {
  // Rejecting only while the dialog is open makes it close as cancelled; a closed or destroyed
  // dialog is left alone.
  if (settings_dialog_ && settings_dialog_->IsOpen()) settings_dialog_->reject();
}

void MainWindow::EndProgram() {
  QCoreApplication::exit(0);
}

void MainWindow::MoveToScreenCentre() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the widget geometry on the primary screen's available area; without a primary screen
    // nothing moves.
    QRect place = geometry();
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
}

void MainWindow::setVisible(bool visible) {
  if (!visible) QWidget::setVisible(false);
}

}  // namespace qvr::client::qt
