// The settings dialog "Remote Sender Konfiguration" without its widgets: its window and
// controls as data (object names, places, captions, enabled states, tab order), which key or
// button gives which result, and what opening and closing do to the settings. A tray layer
// makes its widgets from this data and reports opening, closing and focus to the model.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/settings.h"

namespace qvr::client {

struct SettingsDialogLook {
  std::string_view object_name;
  std::u16string_view title;
  int width;  // client area, pixels at 96 DPI; fixed, no minimize or maximize box
  int height;
  std::u16string_view font_family;
  int font_points;
};
inline constexpr SettingsDialogLook kSettingsDialog{
    "dlSettings", u"Remote Sender Konfiguration", 297, 207, u"MS Shell Dlg 2", 8};

enum class SettingsControl {
  kCommandsGroup,
  kFilterMessageBox,
  kFilterSetPageBox,
  kNetworkGroup,
  kHostLabel,
  kHostEdit,
  kOkButton,
  kCancelButton,
};

enum class ControlKind { kGroupBox, kCheckBox, kLabel, kEdit, kButton };

// Pixels at 96 DPI, relative to the parent's top left corner.
struct ControlPlace {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const ControlPlace&) const = default;
};

struct SettingsControlLook {
  SettingsControl control;
  ControlKind kind;
  std::string_view object_name;
  std::optional<SettingsControl> parent;  // none: the dialog itself
  ControlPlace place;
  std::u16string_view caption;  // an edit's initial text
  bool enabled;
  int tab_order;  // among the parent's controls; -1 for a label, which has none
};

// Every control, parents before their children, in the order they are made.
std::span<const SettingsControlLook> SettingsDialogControls();
const SettingsControlLook& LookOf(SettingsControl control);

// The controls that can hold the focus (check boxes, edit, buttons), in tab order: parents
// by their tab order, each parent's controls by theirs.
std::vector<SettingsControl> SettingsTabChain();
// Whether the focus can rest on the control: not a group box or label, and enabled.
bool TakesFocus(SettingsControl control);

// Enter presses this button, Escape the other.
inline constexpr SettingsControl kDefaultButton = SettingsControl::kOkButton;
inline constexpr SettingsControl kCancelButton = SettingsControl::kCancelButton;

enum class DialogResult { kOk, kCancel };

// What closes the dialog.
enum class DialogEvent {
  kOkButton,
  kEnterInHost,
  kCancelButton,
  kEscape,
  kCloseBox,
  kQuit,  // the program is told to end while the dialog is open
};
DialogResult ResultOf(DialogEvent event);

// What the controls show.
struct SettingsDialogValues {
  bool filter_message = true;
  bool filter_set_page = true;
  std::u16string host;
  bool operator==(const SettingsDialogValues&) const = default;
};

class SettingsDialogModel {
 public:
  // `settings` must outlive the model.
  explicit SettingsDialogModel(Settings& settings);

  // A request to open the dialog. When it is closed: it is open from now on, and the result
  // is what the controls must show, loaded from the settings. When it is open already:
  // nothing; the tray layer only brings the open dialog to the front and leaves what was
  // typed there alone.
  std::optional<SettingsDialogValues> Open();

  struct Closing {
    DialogResult result;
    // OK stored a host other than the one before: the tray program ends the current relay
    // connection, so the next message goes to the new host at once.
    bool end_relay_connection = false;
    std::u16string host_before;
  };
  // The dialog closes with `result`, its controls showing `shown`. OK stores them into the
  // settings exactly as they are (the host untrimmed); Cancel stores nothing. The first
  // close of an opening decides: a close while not open is ignored (nothing).
  std::optional<Closing> Close(DialogResult result, const SettingsDialogValues& shown);

  bool IsOpen() const { return open_; }

  // The control that had the focus when the dialog closed; one that cannot hold it is
  // ignored.
  void RememberFocus(SettingsControl control);
  // Where the focus goes when the dialog opens: the host edit the first time, afterwards
  // the control that had it at the last close.
  SettingsControl FocusOnOpen() const { return focus_; }

 private:
  void Store(const SettingsDialogValues& values);

  Settings& settings_;
  bool open_ = false;
  SettingsControl focus_ = SettingsControl::kHostEdit;
};

}  // namespace qvr::client
