#include "client/headless.h"

#include <iostream>

#include "base/codepage.h"
#include "base/event_loop.h"
#include "base/stop_signals.h"
#include "client/client_core.h"
#include "client/error_text.h"
#include "client/settings_store.h"
#include "ipc/slot_diagnosis.h"

namespace qvr::client {

namespace {

// Says once whether messages will flow: a client that cannot own the slot (another copy owns
// it, or the slots' folder is unusable) runs on and forwards nothing, which a headless user
// would otherwise never learn.
void ReportReader(const std::string& program, const ClientCore& core) {
  const std::string slot = base::Utf16ToUtf8(kSenderSlotName);
  if (core.ReaderOwnsSlot()) {
    std::cerr << program << ": ready, reading " << slot << std::endl;
  } else {
    std::cerr << program << ": warning: cannot own " << slot << ": "
              << ipc::OwnershipProblem(kSenderSlotName) << "; nothing will be forwarded"
              << std::endl;
  }
}

// Runs the window core until a stop request; forwarding failures are reported and the
// loop goes on, as the error box lets the tray program go on.
void RunCore(const std::string& program, Settings& settings) {
  base::EventLoop loop;
  loop.SetExceptionHandler([&program](std::exception_ptr error) {
    std::cerr << program << ": " << ErrorBoxText(InnermostErrorText(error)) << std::endl;
  });
  ClientCore core(settings);
  // A write to a server that stopped reading may hold the loop's thread: it ends at once.
  base::StopSignalWaiter waiter([&loop, &core] {
    core.InterruptForwarding();
    loop.Quit();
  });
  ReportReader(program, core);
  loop.Run();
}

}  // namespace

int RunHeadless(const std::string& program) {
  SettingsStore store;  // start step: the settings are loaded before any window exists
  if (const auto& problem = store.LoadProblem())
    std::cerr << program << ": " << *problem << std::endl;
  RunCore(program, store.settings());
  // End step, after the windows are gone. A settings file that cannot be written loses the
  // changes of this run but does not make the end a failure.
  if (auto error = store.Save()) std::cerr << program << ": " << *error << std::endl;
  return 0;
}

}  // namespace qvr::client
