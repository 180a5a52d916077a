#include "server/tray_rules.h"

#include "server/server_core.h"

namespace qvr::server {

namespace {

constexpr TrayMenuEntry kEntries[] = {{"Beenden1", u"&Beenden", TrayCommand::kQuit}};

}  // namespace

std::span<const TrayMenuEntry> TrayMenuEntries() {
  return kEntries;
}

TrayCommand CommandFor(TrayActivation) {
  return TrayCommand::kNothing;
}

void RunTrayCommand(TrayCommand command, ServerCore& core, TrayView& view) {
  switch (command) {
    case TrayCommand::kQuit:
      core.Stop();
      view.RemoveTrayIcon();
      view.EndProgram();
      return;
    case TrayCommand::kNothing:
      return;
  }
}

}  // namespace qvr::server
