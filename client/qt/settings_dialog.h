// The settings dialog "Remote Sender Konfiguration" in Qt: the widgets of SettingsDialogModel's
// controls, and the Qt events mapped onto the model. Made once, hidden, and opened again and
// again.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "client/settings.h"
#include "client/settings_dialog_model.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvr::client::qt {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // `settings` must outlive the dialog.
  explicit SettingsDialog(Settings& settings, QWidget* parent = nullptr);

  // Loads the controls from the settings, runs the dialog until it is closed and stores the
  // controls back on OK; returns Accepted or Rejected. Asked for while the dialog is open, it
  // brings the open dialog to the front, leaves its contents alone and returns Rejected.
  // The dialog blocks none of the program's other windows, so the tray icon and its menu
  // stay usable while it is open.
  int ShowModal();

  // Called with the former host after an opening whose OK stored a different host, once
  // the dialog has closed; the program ends the current relay connection there, so the next
  // message goes to the new host at once.
  using HostChangedEvent = std::function<void(const std::u16string& host_before)>;
  void SetOnHostChanged(HostChangedEvent handler) { on_host_changed_ = std::move(handler); }

  // True while the dialog is shown by ShowModal and not yet closed.
  bool IsOpen() const { return model_.IsOpen() && isVisible(); }
  const SettingsDialogModel& Model() const { return model_; }

  // Remembers the control that has the focus, so the next opening gives it back.
  void done(int result) override;

 private:
  void CreateControls();
  QWidget* MakeControl(const SettingsControlLook& look);
  void SetTabOrder();
  QWidget* Widget(SettingsControl control) const;
  void ShowValues(const SettingsDialogValues& values);
  SettingsDialogValues ShownValues() const;
  void MoveToScreenCentre();
  void CloseAfterLoop();
  void RememberFocus();

  SettingsDialogModel model_;
  HostChangedEvent on_host_changed_;

  // Every control, by SettingsControl; the typed pointers below point into it.
  std::array<QWidget*, 8> controls_{};
  QCheckBox* filter_message_box_ = nullptr;
  QCheckBox* filter_set_page_box_ = nullptr;
  QLabel* host_label_ = nullptr;
  QLineEdit* host_edit_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

}  // namespace qvr::client::qt
