// The server's window: a hidden QWidget that is never shown, holding the test panel, the
// memo of the latest relayed message and the tray icon with its one-entry menu. Its
// non-visual part, the listener and the writer writer_, is the Qt-free ServerCore.
#pragma once

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>
#include <functional>
#include <memory>

#include "server/server_core.h"

namespace qvr::server::qt {

class MainWindow final : public QWidget {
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
  void CreateTray();

  std::function<void()> on_exit_;
  QLabel* action_label_;
  QLabel* param1_label_;
  QLabel* param2_label_;
  QLineEdit* action_edit_;
  QLineEdit* param1_edit_;
  QLineEdit* param2_edit_;
  QPushButton* send_button_;
  QPlainTextEdit* memo_;
  std::unique_ptr<QMenu> tray_menu_;  // a menu has no parent widget
  QAction* quit_action_;
  QSystemTrayIcon* tray_icon_;
  std::unique_ptr<ServerCore> core_;
};

}  // namespace qvr::server::qt
