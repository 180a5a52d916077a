// The tray program: the settings store's start step, the application with its main window
// and settings dialog, the message loop, and the end step after both windows are gone.
#include <QMetaObject>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <iostream>

#include "base/stop_signals.h"
#include "base/top_level.h"
#include "client/qt/end_step.h"
#include "client/qt/error_box.h"
#include "client/qt/icons.h"
#include "client/qt/main_window.h"
#include "client/qt/settings_dialog.h"
#include "client/settings_store.h"
#include "client/tray_entry.h"
#include "qt_common/display.h"
#include "qt_common/guarded_application.h"
#include "qt_common/qt_dispatcher.h"

namespace qvr::client {

namespace {

using client::qt::MainWindow;
using client::qt::SettingsDialog;

// Makes the main window, then the dialog, and runs the loop. On leaving, the dialog goes
// first, then the main window (reader, relay connection, tray icon).
int RunWindows(Settings& settings) {
  MainWindow main_window(settings);
  SettingsDialog settings_dialog_(settings);
  main_window.SetSettingsDialog(&settings_dialog_);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    std::cerr << "QVRemoteClient: no notification area; end the program with SIGTERM\n";
  }

  // A stop request from outside ends the program as "Beenden" does. The waiter goes before
  // the main window, and a call queued to a window that is gone is dropped. A write to a
  // server that stopped reading may hold the UI thread: it ends at once.
  MainWindow* form = &main_window;
  base::StopSignalWaiter waiter([form] {
    form->Core().InterruptForwarding();
    QMetaObject::invokeMethod(
        form, [form] { form->Quit(); }, Qt::QueuedConnection);
  });
  return QApplication::exec();
}

}  // namespace

bool TrayProgramAvailable() {
  return qt_common::DisplayAvailable();
}

int RunTrayProgram(int argc, char** argv) {
  SettingsStore store;  // start step: the settings are loaded before any window exists
  qt_common::GuardedApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  app.setWindowIcon(client::qt::SenderIcon());
  qt_common::QtDispatcher dispatcher;
  base::SetTopLevelHandler(&client::qt::ShowErrorBox);
  // The session ends: the file is written now, in case the process does not get as far as
  // the end step.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                   [&store](QSessionManager&) { store.Save(); });

  const int status = RunWindows(store.settings());
  client::qt::SaveSettingsAtEnd(store);  // end step, after both windows are gone
  base::SetTopLevelHandler(nullptr);
  return status;
}

}  // namespace qvr::client
