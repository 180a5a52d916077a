// The settings dialog "Remote Sender Konfiguration" on Win32: the dialog template
// IDD_dlSettings (client_resources.rc) made once, hidden, and opened again and again. What
// opening and closing do, and where the focus goes, are SettingsDialogModel's; this class
// shows the values and reports the dialog's events to it.
#pragma once

#include <functional>
#include <string>

#include "client/settings.h"
#include "client/settings_dialog_model.h"
#include "win32_common/dialog.h"
#include "win32_common/icon.h"

namespace qvr::client::win32 {

// The control identifier of a control of the dialog (resource_ids.h).
int ControlId(SettingsControl control);

class SettingsDialog final : public win32_common::Dialog {
 public:
  // `settings` must outlive the dialog. With the hidden main window as `owner` the dialog
  // gets no taskbar button.
  SettingsDialog(Settings& settings, HWND owner);

  // Loads the controls from the settings, runs the dialog until it is closed and stores the
  // controls back on OK; returns IDOK or IDCANCEL. Asked for while the dialog is open, it
  // brings the open dialog to the front, leaves its contents alone and returns IDCANCEL.
  // The dialog blocks none of the program's other windows, so the tray icon and its menu
  // stay usable while it is open.
  int ShowModal();

  // Called with the former host after an opening whose OK stored a different host, once
  // the dialog has closed; the program ends the current relay connection there.
  using HostChangedEvent = std::function<void(const std::u16string& host_before)>;
  void SetOnHostChanged(HostChangedEvent handler) { on_host_changed_ = std::move(handler); }

  const SettingsDialogModel& Model() const { return model_; }
  HWND Control(SettingsControl control) const { return Item(ControlId(control)); }

 protected:
  void OnOpen() override;
  HWND FocusOnOpen() const override;
  void OnClose(HWND focus) override;

 private:
  SettingsDialogValues ShownValues() const;
  void MoveToScreenCentre() const;

  SettingsDialogModel model_;
  SettingsDialogValues opening_values_;
  HostChangedEvent on_host_changed_;
  win32_common::Icon small_icon_;
  win32_common::Icon large_icon_;
};

}  // namespace qvr::client::win32
