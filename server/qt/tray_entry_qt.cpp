// The tray program: the application object, the GUI thread's dispatcher, the crash
// reporter with its Qt dialogs and the hidden main window, with the window's exit order.
#include <QProcess>

#include "base/stop_signals.h"
#include "base/top_level.h"
#include "crash/crash_reporter.h"
#include "crash/fatal_report.h"
#include "qt_common/display.h"
#include "qt_common/guarded_application.h"
#include "qt_common/qt_dispatcher.h"
#include "server/qt/crash_dialogs.h"
#include "server/qt/main_window.h"
#include "server/qt/server_icon.h"
#include "server/tray_entry.h"

namespace qvr::server {

using qt::ApplicationIcon;
using qt::CrashDialogs;
using qt::MainWindow;

namespace {

// How the run ends, as the reporter's buttons or the tray menu decided.
struct Ending {
  bool requested = false;
  bool restart = false;

  void Request(bool restart_after) {
    requested = true;
    restart = restart || restart_after;
    // Ends every running loop, a dialog's too; a loop not started yet is not started.
    QCoreApplication::exit(0);
  }
};

void StartAnew() {
  QProcess::startDetached(QCoreApplication::applicationFilePath(),
                          QCoreApplication::arguments().mid(1));
}

}  // namespace

bool TrayProgramAvailable() {
  return qt_common::DisplayAvailable();
}

int RunTrayProgram(int argc, char** argv) {
  qt_common::GuardedApplication app(argc, argv);
  // Closing a message box or the reporter's dialog must not end a program without windows.
  app.setQuitOnLastWindowClosed(false);
  app.setWindowIcon(ApplicationIcon());

  crash::BugReportLog log;
  log.EnforceLimit();
  crash::InstallFatalReport(log.file());
  Ending ending;
  CrashDialogs dialogs({.close = [&] { ending.Request(false); },
                        .restart = [&] { ending.Request(true); },
                        .send_mail = {},
                        .grab_screen = {}});
  crash::CrashReporter reporter(log, dialogs);
  base::SetTopLevelHandler([&](std::exception_ptr error) { reporter.Handle(error); });

  // The core hands connection messages to the thread's dispatcher: it must come first.
  qt_common::QtDispatcher dispatcher;
  {
    MainWindow form({}, [&] { ending.Request(false); });
    // SIGTERM or SIGINT (logout, kill) ends the program as "&Beenden" does. The core hears
    // of it at once, on this thread: the UI thread may be busy with a hand-off, and the
    // posted Quit would wait behind it.
    base::StopSignalWaiter signals([&] {
      form.Core().RequestStop();
      dispatcher.Post([&] { base::RunGuarded([&] { form.Quit(); }); });
    });
    // A bind failure goes to the reporter; "continue application" runs on without listener.
    base::RunGuarded([&] { form.Listen(); });
    if (!ending.requested) app.exec();
  }  // the window's exit order: listener, writer, then the components
  base::SetTopLevelHandler({});
  if (ending.restart) StartAnew();
  return 0;
}

}  // namespace qvr::server
