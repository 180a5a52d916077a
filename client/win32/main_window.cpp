/*
 * A hidden Win32 window holds the tray icon, its popup menu and the client core. Tray events, the
 * menu pick and window messages become TrayCommands handed to RunTrayCommand, which calls back
 * into this class as the TrayView. The settings dialog is attached afterwards through
 * SetSettingsDialog and detached with nullptr before it goes, so each step that uses it checks for
 * it first.
 */
#include "client/win32/main_window.h"

#include <stdexcept>

#include "client/win32/resource_ids.h"
#include "win32_common/message_loop.h"
#include "win32_common/text.h"

namespace qvr::client::win32 {

namespace {

using win32_common::ToWide;
using win32_common::TrayEvent;

}  // namespace

UINT MenuCommandOf(std::size_t index) {
  // Command 0 means nothing was picked, so entry i gets i + 1: the second entry is command 2.
  return static_cast<UINT>(index + 1);
}

TrayActivation ActivationOf(TrayEvent event) {
  switch (event) {
    case TrayEvent::kMenu:
      return TrayActivation::kMenuRequest;
    case TrayEvent::kClick:
      return TrayActivation::kClick;
    case TrayEvent::kDoubleClick:
      return TrayActivation::kDoubleClick;
  }
  // Reached only for a value outside the three enumerators.
  throw std::invalid_argument("unknown tray event");
}

// Members are built in declaration order, so tray_picture_ exists before tray_ takes its handle;
// the core is made last, in the body.
MainWindow::MainWindow(const Settings& settings, RelayClientOptions options,
                       ipc::SlotBackend& slot_backend)
    : window_(ToWide(kMainWindow.title),
              [this](UINT message, WPARAM wparam, LPARAM lparam) {
                return OnMessage(message, wparam, lparam);
              }),
      tray_picture_(IDI_SENDER, win32_common::Icon::Size::kSmall),
      tray_(tray_picture_.handle(), ToWide(kTrayTooltip),
            [this](TrayEvent event) { OnTray(event); }) {
  const auto entries = TrayMenuEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    menu_.Add(MenuCommandOf(i), ToWide(entries[i].caption));
  }
  core_ = std::make_unique<ClientCore>(settings, options, slot_backend);
}

MainWindow::~MainWindow() {
  core_->Stop();
}

void MainWindow::SetSettingsDialog(SettingsDialog* dialog) {
  settings_dialog_ = dialog;
  if (dialog == nullptr) return;
  dialog->SetOnHostChanged(
      [this](const std::u16string& host_before) { core_->ApplyHost(host_before); });
}

std::optional<LRESULT> MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      // Closing the main window ends the program (as "taskkill" without /F asks).
      Quit();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // A nonzero wparam means the session really ends; when the end is cancelled the program
      // keeps running.
      if (wparam != FALSE && on_session_end_) on_session_end_();
      return 0;
    default:
      return std::nullopt;
  }
}

void MainWindow::OnTray(TrayEvent event) {
  const TrayActivation activation = ActivationOf(event);
  if (activation != TrayActivation::kMenuRequest) {
    OnTrayActivated(activation);
    return;
  }
  // Blocks until the menu closes; a dismissed menu gives 0, which matches no entry.
  const UINT command = menu_.ShowAtCursor(TrayWindow());
  const auto entries = TrayMenuEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (command == MenuCommandOf(i)) Run(entries[i].command);
  }
}

void MainWindow::OnTrayActivated(TrayActivation activation) {
  Run(CommandFor(activation));
}

void MainWindow::Quit() {
  Run(TrayCommand::kQuit);
}

void MainWindow::Run(TrayCommand command) {
  // The dialog's model lets the rules see whether the dialog is open.
  RunTrayCommand(command, settings_dialog_ != nullptr ? &settings_dialog_->Model() : nullptr,
                 *this);
}

void MainWindow::OpenSettingsDialog() {
  if (settings_dialog_ != nullptr) settings_dialog_->ShowModal();
}

void MainWindow::CancelSettingsDialog() {
  if (settings_dialog_ != nullptr) settings_dialog_->End(IDCANCEL);
}

void MainWindow::EndProgram() {
  win32_common::RequestQuit(0);
}

}  // namespace qvr::client::win32
