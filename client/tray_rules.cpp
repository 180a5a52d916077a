/*
 * Holds the tray menu table and turns icon touches and menu commands into steps on a TrayView. A
 * double click or a host's activate opens the settings dialog, and quitting first cancels an open
 * dialog.
 */
#include "client/tray_rules.h"

#include "client/settings_dialog_model.h"

namespace qvr::client {

namespace {

// This order is the menu's top-to-bottom order; the Win32 layer numbers the menu commands by
// position in this table.
constexpr TrayMenuEntry kEntries[] = {
    {"Einstellungen1", u"Einstellungen...", TrayCommand::kOpenSettings},
    {"Beenden1", u"Beenden", TrayCommand::kQuit},
};

}  // namespace

std::span<const TrayMenuEntry> TrayMenuEntries() {
  return kEntries;
}

TrayCommand CommandFor(TrayActivation activation) {
  switch (activation) {
    case TrayActivation::kDoubleClick:
    case TrayActivation::kHostActivate:
      return TrayCommand::kOpenSettings;
    case TrayActivation::kClick:
    case TrayActivation::kMiddleClick:
    case TrayActivation::kMenuRequest:
      // Single and middle clicks and menu requests give no command.
      break;
  }
  return TrayCommand::kNothing;
}

void RunTrayCommand(TrayCommand command, const SettingsDialogModel* dialog, TrayView& view) {
  switch (command) {
    case TrayCommand::kOpenSettings:
      if (dialog) view.OpenSettingsDialog();
      return;
    case TrayCommand::kQuit:
      // The dialog's own loop would otherwise hold the program until the user closes it.
      if (dialog && dialog->IsOpen()) view.CancelSettingsDialog();
      view.EndProgram();
      return;
    case TrayCommand::kNothing:
      return;
  }
}

}  // namespace qvr::client
