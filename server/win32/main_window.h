// The server's window on Win32: a hidden top-level window that is never shown, holding the
// test panel, the memo of the latest relayed message and the tray icon with its one-entry
// menu. The controls, the menu and what they do come from the toolkit-free rules
// (main_window_rules.h, tray_rules.h); the listener and the writer are the ServerCore's.
// This class holds only windows and turns their messages into calls on those.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "server/main_window_rules.h"
#include "server/server_core.h"
#include "server/tray_rules.h"
#include "win32_common/font.h"
#include "win32_common/hidden_window.h"
#include "win32_common/icon.h"
#include "win32_common/popup_menu.h"
#include "win32_common/tray_icon.h"

namespace qvr::server::win32 {

// The control identifier of a control of the test panel (resource_ids.h).
int ControlId(PanelControl control);
// The menu command of the tray menu's entry at `index` (0: nothing picked).
UINT MenuCommandOf(std::size_t index);

// The tray's name for a touch of the icon in the rules' terms.
TrayActivation ActivationOf(win32_common::TrayEvent event);

class MainWindow final : private TrayView {
 public:
  // Makes the window with the test panel and adds the tray icon. The thread's dispatcher
  // (WindowDispatcher) must exist already: the core hands connection messages to it.
  // `on_exit` ends the program after "&Beenden" has stopped the core.
  explicit MainWindow(ServerCoreOptions options = {}, std::function<void()> on_exit = {});
  // Stops the core (listener first, then writer) before any window goes.
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the writer and starts listening; throws BindError when the port is taken,
  // leaving the window running without a listener.
  void Listen();
  // The tray menu's exit entry.
  void Quit();

  ServerCore& Core() { return *core_; }
  HWND hwnd() const { return window_.hwnd(); }
  HWND Control(PanelControl control) const;
  // The tray icon's window, to which the shell reports the mouse on the icon.
  HWND TrayWindow() const { return tray_->window(); }
  bool TrayIconShown() const { return tray_->shown(); }
  std::wstring_view TrayTooltip() const { return tray_->tooltip(); }
  const win32_common::PopupMenu& TrayMenu() const { return menu_; }
  HICON TrayPicture() const { return tray_picture_.handle(); }

 private:
  std::optional<LRESULT> OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateTestPanel();
  void OnTray(win32_common::TrayEvent event);
  void Run(TrayCommand command);
  void SendButtonClicked();

  // TrayView
  void RemoveTrayIcon() override;
  void EndProgram() override;

  std::function<void()> on_exit_;
  int dpi_;
  win32_common::Font font_;
  win32_common::HiddenWindow window_;
  std::array<HWND, 8> controls_{};  // by PanelControl
  win32_common::Icon tray_picture_;
  win32_common::PopupMenu menu_;
  std::unique_ptr<win32_common::TrayIcon> tray_;
  std::unique_ptr<ServerCore> core_;
};

}  // namespace qvr::server::win32
