// The client's main window on Win32: a hidden top-level window that is never shown, holding
// the tray icon with its menu and the client core (slot reader bound to the forwarder,
// relay connection). What the menu entries and the clicks do is the tray rules'; this class
// holds only windows and turns their messages into calls on the rules.
#pragma once

#include <functional>
#include <memory>

#include "client/client_core.h"
#include "client/forwarder.h"
#include "client/settings.h"
#include "client/tray_rules.h"
#include "client/win32/settings_dialog.h"
#include "ipc/slot_channel.h"
#include "win32_common/hidden_window.h"
#include "win32_common/icon.h"
#include "win32_common/popup_menu.h"
#include "win32_common/tray_icon.h"

namespace qvr::client::win32 {

// The menu command of the tray menu's entry at `index` (0: nothing picked).
UINT MenuCommandOf(std::size_t index);
// The notification area's report of a touch in the rules' terms. The Windows notification
// area reports double clicks (after the click of the first press).
TrayActivation ActivationOf(win32_common::TrayEvent event);

class MainWindow final : private TrayView {
 public:
  // Makes the hidden window and the tray icon with its menu, then the core. The calling
  // thread must be served by a Dispatcher (the reader delivers through it).
  explicit MainWindow(const Settings& settings, RelayClientOptions options = {},
                      ipc::SlotBackend& slot_backend = ipc::SystemSlots());
  // The core stops (reader, then relay connection), then the tray icon leaves.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The dialog that "Einstellungen..." and a double click open; nullptr before it goes. Its
  // OK with a new host ends the relay connection, so the next message goes there at once.
  void SetSettingsDialog(SettingsDialog* dialog);
  // Runs when the session ends (logoff, shutdown): the system ends the process as soon as
  // the message is answered, so whatever must be kept is kept here.
  void SetOnSessionEnd(std::function<void()> handler) { on_session_end_ = std::move(handler); }

  // A touch of the tray icon, as the rules name it.
  void OnTrayActivated(TrayActivation activation);
  // Ends the program as "Beenden" does: an open settings dialog closes as cancelled, the
  // message loop ends.
  void Quit();

  ClientCore& Core() { return *core_; }
  HWND hwnd() const { return window_.hwnd(); }
  HWND TrayWindow() const { return tray_.window(); }
  bool TrayIconShown() const { return tray_.shown(); }
  std::wstring_view TrayTooltip() const { return tray_.tooltip(); }
  const win32_common::PopupMenu& TrayMenu() const { return menu_; }
  HICON TrayPicture() const { return tray_picture_.handle(); }

 private:
  std::optional<LRESULT> OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnTray(win32_common::TrayEvent event);
  void Run(TrayCommand command);

  // TrayView
  void OpenSettingsDialog() override;
  void CancelSettingsDialog() override;
  void EndProgram() override;

  win32_common::HiddenWindow window_;
  win32_common::Icon tray_picture_;
  win32_common::PopupMenu menu_;
  win32_common::TrayIcon tray_;
  std::unique_ptr<ClientCore> core_;
  SettingsDialog* settings_dialog_ = nullptr;
  std::function<void()> on_session_end_;
};

}  // namespace qvr::client::win32
