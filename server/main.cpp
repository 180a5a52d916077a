// QVRemoteServer: receives relay connections and writes every message into the local slot
// "Quelvane\Messages". A tray program where a display can be opened, else headless.
#include <string_view>

#include "base/program_entry.h"
#include "server/headless.h"
#include "server/tray_entry.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: QVRemoteServer [--headless | --help | --version]\n"
    "Relays messages from QVRemote clients (TCP port 19150) into the local slot\n"
    "Quelvane\\Messages.\n"
    "  --headless  run without tray icon and windows; ends on SIGINT, SIGTERM or SIGHUP\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace qvr::server;
  return qvr::base::RunProgram({.name = "QVRemoteServer",
                                .usage = kUsage,
                                .tray_available = TrayProgramAvailable,
                                .run_tray = RunTrayProgram,
                                .run_headless = RunHeadless},
                               argc, argv);
}
