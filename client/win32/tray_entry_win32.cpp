// The tray program on Win32: the settings store's start step, the main window and the
// settings dialog, the message loop, and the end step after both windows are gone.
#include "base/stop_signals.h"
#include "base/top_level.h"
#include "client/settings_store.h"
#include "client/tray_entry.h"
#include "client/win32/error_box.h"
#include "client/win32/main_window.h"
#include "client/win32/settings_dialog.h"
#include "win32_common/common_controls.h"
#include "win32_common/hidden_window.h"
#include "win32_common/message_loop.h"
#include "win32_common/parent_console.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::client {

namespace {

// The program is of the GUI subsystem (no console window from Explorer); started from a
// console, its lines (--help, --headless) go to that console. Before main writes anything.
[[maybe_unused]] const bool attached_to_console = win32_common::AttachParentConsole();

// Makes the main window, then the dialog, and runs the loop. On leaving, the dialog goes
// first, then the main window (reader, relay connection, tray icon), then the dispatcher
// with whatever was still posted to them.
int RunWindows(SettingsStore& store) {
  win32_common::WindowDispatcher dispatcher;
  win32::MainWindow main_window(store.settings());
  win32::SettingsDialog settings_dialog(store.settings(), main_window.hwnd());
  main_window.SetSettingsDialog(&settings_dialog);
  // Logoff or shutdown: the system ends the process once the message is answered, so the
  // reader and the connection go and the file is written there.
  main_window.SetOnSessionEnd([&] {
    main_window.Core().Stop();
    store.Save();
  });
  int status = 0;
  {
    // Ctrl+C or the console's close (started from a console) end it as "Beenden" does; a
    // write to a server that stopped reading may hold the UI thread, and ends at once.
    base::StopSignalWaiter waiter([&] {
      main_window.Core().InterruptForwarding();
      dispatcher.Post([&] { main_window.Quit(); });
    });
    status = win32_common::RunMessageLoop();
  }
  main_window.SetSettingsDialog(nullptr);
  return status;
}

}  // namespace

bool TrayProgramAvailable() {
  return win32_common::InteractiveDesktop();
}

int RunTrayProgram(int, char**) {
  SettingsStore store;  // start step: the settings are loaded before any window exists
  win32_common::LoadCommonControls();
  base::SetTopLevelHandler(&win32::ShowErrorBox);
  const int status = RunWindows(store);
  // End step, after both windows are gone. A file that cannot be written loses this run's
  // changes: the user is told, and the program still ends normally.
  if (auto error = store.Save()) win32::ShowErrorText(*error);
  base::SetTopLevelHandler(nullptr);
  return status;
}

}  // namespace qvr::client
