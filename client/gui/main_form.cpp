/*
 * Builds the hidden sender main window, which owns the client core and the tray icon with its
 * two-entry menu. The constructor centres the window, makes it the error boxes' owner, builds the
 * tray and shows the icon, and only then starts the core with FormCreate. The destructor runs
 * FormDestroy before removing the icon. Menu actions and tray activations both open the settings
 * dialog set through SetSettingsDialog, which is held weakly and reads as null once destroyed.
 */
#include "client/gui/main_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include "client/gui/error_box.h"
#include "client/gui/icons.h"
#include "client/gui/settings_dialog.h"
#include "client/gui/tray_host.h"

namespace qvr::client_gui {

TMainForm::TMainForm(const TSettings& settings, client::RelayClientOptions options,
                     ipc::SlotBackend& slot_backend)
    : core_(settings, options, slot_backend) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Remote Client (Sender)"));
  setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
  resize(459, 292);
  MoveToScreenCentre();  // the error boxes over it open there
  SetErrorBoxOwner(this);
  CreateTray();
  CoolTrayIcon1->show();
  // Runs last, so the core starts only after the window, the error box owner and the tray icon
  // exist.
  core_.FormCreate();
}

TMainForm::~TMainForm() {
  core_.FormDestroy();
  // Deleted here in the destructor body, after the core has ended, so the icon leaves before
  // QWidget's base destructor removes the remaining children.
  delete CoolTrayIcon1;
  CoolTrayIcon1 = nullptr;
}

void TMainForm::CreateTray() {
  pmTray = new QMenu(this);
  pmTray->setObjectName(QStringLiteral("pmTray"));
  Einstellungen1 = pmTray->addAction(QStringLiteral("Einstellungen..."));
  Einstellungen1->setObjectName(QStringLiteral("Einstellungen1"));
  connect(Einstellungen1, &QAction::triggered, this, &TMainForm::Einstellungen1Click);
  Beenden1 = pmTray->addAction(QStringLiteral("Beenden"));
  Beenden1->setObjectName(QStringLiteral("Beenden1"));
  connect(Beenden1, &QAction::triggered, this, &TMainForm::Beenden1Click);

  CoolTrayIcon1 = new QSystemTrayIcon(SenderIcon(), this);
  tray_host_ = CurrentTrayHost();
  CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
  CoolTrayIcon1->setToolTip(QStringLiteral("Quelvane Remote Client (Sender)"));
  CoolTrayIcon1->setContextMenu(pmTray);
  connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this, &TMainForm::CoolTrayIcon1Activated);
}

void TMainForm::SetSettingsDialog(TdlSettings* dialog) {
  dlSettings = dialog;
  // A null dialog only clears the pointer, and no host-changed handler is installed.
  if (!dialog) return;
  dialog->SetOnHostChanged(
      [this](const std::u16string& host_before) { core_.ApplyHost(host_before); });
}

void TMainForm::CoolTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason) {
  // The double click opens the dialog, or "Activate" where the host has no double click; the
  // right button's menu is the tray icon's own business.
  if (client::ActivationOpensSettings(ToTrayActivation(reason), tray_host_))
    CoolTrayIcon1DblClick();
}

void TMainForm::Einstellungen1Click() {
  if (dlSettings) dlSettings->ShowModal();
}

void TMainForm::CoolTrayIcon1DblClick() {
  if (dlSettings) dlSettings->ShowModal();
}

void TMainForm::Beenden1Click() {
  // Rejecting an open dialog first makes its ShowModal see a cancel rather than a quit; exit then
  // ends the event loops with status 0.
  if (dlSettings && dlSettings->IsOpen()) dlSettings->reject();
  QCoreApplication::exit(0);
}

void TMainForm::MoveToScreenCentre() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the client-area geometry, not a frame, on the primary screen's available area;
    // without a primary screen the window stays where it is.
    QRect place = geometry();
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
}

void TMainForm::setVisible(bool visible) {
  // Only hide requests reach QWidget and show requests are dropped, so no caller can make the
  // window appear.
  if (!visible) QWidget::setVisible(false);
}

}  // namespace qvr::client_gui
