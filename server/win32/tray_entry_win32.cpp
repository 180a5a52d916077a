// The tray program on Win32: the crash reporter with its dialogs (and the fatal report), the
// UI thread's dispatcher and the hidden main window, the message loop, and the window's exit
// order. A restart asked for in the reporter starts the program anew once it has ended.
#include <string>

#include "base/stop_signals.h"
#include "base/top_level.h"
#include "crash/crash_reporter.h"
#include "crash/fatal_report.h"
#include "server/tray_entry.h"
#include "server/win32/crash_dialogs.h"
#include "server/win32/main_window.h"
#include "win32_common/common_controls.h"
#include "win32_common/hidden_window.h"
#include "win32_common/message_loop.h"
#include "win32_common/parent_console.h"
#include "win32_common/window_dispatcher.h"

namespace qvr::server {

namespace {

// The program is of the GUI subsystem (no console window from Explorer); started from a
// console, its lines (--help, --headless) go to that console. Before main writes anything.
[[maybe_unused]] const bool attached_to_console = win32_common::AttachParentConsole();

// How the run ends, as the reporter's buttons or the tray menu decided.
struct Ending {
  bool requested = false;
  bool restart = false;

  void Request(bool restart_after) {
    requested = true;
    restart = restart || restart_after;
    // Ends every running loop, a dialog's too; a loop not started yet is not started.
    win32_common::RequestQuit(0);
  }
};

// The same program with the same command line, as a process of its own.
void StartAnew() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  path.resize(length);
  std::wstring command_line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

bool TrayProgramAvailable() {
  return win32_common::InteractiveDesktop();
}

int RunTrayProgram(int, char**) {
  win32_common::LoadCommonControls();
  crash::BugReportLog log;
  log.EnforceLimit();
  crash::InstallFatalReport(log.file());
  Ending ending;
  win32::CrashDialogs dialogs({.close = [&] { ending.Request(false); },
                               .restart = [&] { ending.Request(true); },
                               .send_mail = {},
                               .grab_screen = {}});
  crash::CrashReporter reporter(log, dialogs);
  base::SetTopLevelHandler([&](std::exception_ptr error) { reporter.Handle(error); });

  // The core hands connection messages to the thread's dispatcher: it must come first.
  win32_common::WindowDispatcher dispatcher;
  {
    win32::MainWindow form({}, [&] { ending.Request(false); });
    // Ctrl+C, the console's close, logoff: the program ends as "&Beenden" does. The core
    // hears of it at once, on this thread: the posted Quit may wait behind a hand-off.
    base::StopSignalWaiter signals([&] {
      form.Core().RequestStop();
      dispatcher.Post([&] { form.Quit(); });
    });
    // A bind failure goes to the reporter; "continue application" runs on without listener.
    base::RunGuarded([&] { form.Listen(); });
    if (!ending.requested) win32_common::RunMessageLoop();
  }  // the window's exit order: listener, writer, then the windows
  base::SetTopLevelHandler({});
  if (ending.restart) StartAnew();
  return 0;
}

}  // namespace qvr::server
