// The client's main window: never shown, it holds the tray icon with its menu and the client
// core (slot reader bound to the forwarder, relay connection). What the menu entries and the
// clicks do is TrayRules'; this window only maps Qt's actions and signals onto them.
#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <optional>

#include "client/client_core.h"
#include "client/forwarder.h"
#include "client/qt/settings_dialog.h"
#include "client/settings.h"
#include "client/tray_rules.h"
#include "ipc/slot_channel.h"

class QMenu;

namespace qvr::client::qt {

// Qt's name for a touch of the tray icon in the rules' terms; nothing for reasons the rules
// do not know. Qt reports a StatusNotifier host's "activate" as a single click (Trigger).
std::optional<TrayActivation> ActivationOf(QSystemTrayIcon::ActivationReason reason,
                                           TrayHost host);

class MainWindow : public QWidget, private TrayView {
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

  // A touch of the tray icon, as the rules name it.
  void OnTrayActivated(TrayActivation activation);
  // Ends the program as "Beenden" does: an open settings dialog closes as cancelled, every
  // running loop ends.
  void Quit();

  client::ClientCore& Core() { return core_; }

  // The window is never shown, whoever asks.
  void setVisible(bool visible) override;

 private:
  void CreateTray();
  void MoveToScreenCentre();
  void Run(TrayCommand command);

  // TrayView
  void OpenSettingsDialog() override;
  void CancelSettingsDialog() override;
  void EndProgram() override;

  client::ClientCore core_;
  QPointer<SettingsDialog> settings_dialog_;
  QMenu* tray_menu_ = nullptr;
  QSystemTrayIcon* tray_icon_ = nullptr;
  TrayHost tray_host_ = TrayHost::kReportsDoubleClicks;
};

}  // namespace qvr::client::qt
