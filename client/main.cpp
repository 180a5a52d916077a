// QVRemoteClient: forwards every message written into the local slot
// "Quelvane\RemoteSender" to the relay server. A tray program where a display can be
// opened, else headless.
#include <string>
#include <string_view>

#include "base/program_entry.h"
#include "client/headless.h"
#include "client/tray_entry.h"

namespace {

constexpr std::string_view kProgram = "QVRemoteClient";

constexpr std::string_view kUsage =
    "Usage: QVRemoteClient [--headless | --help | --version]\n"
    "Forwards the messages of the local slot Quelvane\\RemoteSender to the QVRemote\n"
    "server (TCP port 19150) named in the settings, or to localhost.\n"
    "  --headless  run without tray icon and windows; ends on SIGINT, SIGTERM or SIGHUP\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace qvr::client;
  return qvr::base::RunProgram({.name = kProgram,
                                .usage = kUsage,
                                .tray_available = TrayProgramAvailable,
                                .run_tray = RunTrayProgram,
                                .run_headless = [] { return RunHeadless(std::string(kProgram)); }},
                               argc, argv);
}
