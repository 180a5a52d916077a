// The client's main window: never shown, it holds the tray icon with its menu and the client
// core (slot reader bound to the forwarder, relay connection).
#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include "client/client_core.h"
#include "client/forwarder.h"
#include "client/qt/settings_dialog.h"
#include "client/settings.h"
#include "client/tray_activation.h"
#include "ipc/slot_channel.h"

class QAction;
class QMenu;

namespace qvr::client::qt {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Makes the tray icon and its menu, shows the icon, then runs Start. The calling
  // thread must be served by a Dispatcher (the reader delivers through it).
  explicit MainWindow(const Settings& settings, client::RelayClientOptions options = {},
                      ipc::SlotBackend& slot_backend = ipc::SystemSlots());
  // Stop, then the tray icon leaves.
  ~MainWindow() override;

  // The dialog that "Einstellungen..." and a double-click open; may be destroyed first. Its
  // OK with a new host ends the relay connection, so the next message goes there at once.
  void SetSettingsDialog(SettingsDialog* dialog);

  void OpenSettings();
  void OnTrayDoubleClick();
  // Ends the program: an open settings dialog closes as cancelled, every running loop ends.
  void Quit();

  client::ClientCore& Core() { return core_; }

  // The window is never shown, whoever asks.
  void setVisible(bool visible) override;

 private:
  void CreateTray();
  void MoveToScreenCentre();
  void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

  client::ClientCore core_;
  QPointer<SettingsDialog> settings_dialog_;
  QMenu* tray_menu_ = nullptr;
  QAction* settings_action_ = nullptr;
  QAction* quit_action_ = nullptr;
  QSystemTrayIcon* tray_icon_ = nullptr;
  client::TrayHost tray_host_ = client::TrayHost::kReportsDoubleClicks;
};

}  // namespace qvr::client::qt
