// The server's window: a hidden QWidget that is never shown, holding the test panel, the
// memo of the latest relayed message and the tray icon with its one-entry menu. The controls,
// the menu and what they do come from the toolkit-free rules (main_window_rules.h,
// tray_rules.h); its non-visual part, the listener and the writer, is the Qt-free ServerCore.
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "server/main_window_rules.h"
#include "server/server_core.h"
#include "server/tray_rules.h"

namespace qvr::server::qt {

// Qt's name for a touch of the tray icon in the rules' terms; nothing for reasons the rules
// do not know.
std::optional<TrayActivation> ActivationOf(QSystemTrayIcon::ActivationReason reason);

class MainWindow final : public QWidget, private TrayView {
 public:
  // Builds the components and adds the tray icon. The thread's dispatcher (QtDispatcher)
  // must exist already: the core hands connection messages to it. `on_exit` ends the
  // program after "&Beenden" has stopped the core.
  explicit MainWindow(ServerCoreOptions options = {}, std::function<void()> on_exit = {});
  // Stops the core (listener first, then writer) before any component goes.
  ~MainWindow() override;

  // Makes the writer and starts listening; throws BindError when the port is
  // taken, leaving the window running without a listener.
  void Listen();
  // The tray menu's exit entry.
  void Quit();
  // The test panel's Send button.
  void SendButtonClicked();

  ServerCore& Core() { return *core_; }
  QSystemTrayIcon* TrayIcon() const { return tray_icon_; }
  QMenu* TrayMenu() const { return tray_menu_.get(); }

  // The window stays hidden whatever asks it to show.
  void setVisible(bool visible) override;

 private:
  void CreateTestPanel();
  QWidget* MakeControl(const PanelControlLook& look);
  QWidget* Widget(PanelControl control) const;
  void CreateTray();
  void Run(TrayCommand command);

  // TrayView
  void RemoveTrayIcon() override;
  void EndProgram() override;

  std::function<void()> on_exit_;
  // Every control of the test panel, by PanelControl; the typed pointers point into it.
  std::array<QWidget*, 8> controls_{};
  QLineEdit* action_edit_ = nullptr;
  QLineEdit* param1_edit_ = nullptr;
  QLineEdit* param2_edit_ = nullptr;
  QPushButton* send_button_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  std::unique_ptr<QMenu> tray_menu_;  // a menu has no parent widget
  QSystemTrayIcon* tray_icon_ = nullptr;
  std::unique_ptr<ServerCore> core_;
};

}  // namespace qvr::server::qt
