/*
 * Describes the settings dialog as data and keeps the state of one dialog. The control table holds
 * every control's place, caption, enabled state and tab order. The free functions derive the tab
 * chain and focus rules from that table. SettingsDialogModel pairs Open with Close: Open loads the
 * shown values from the Settings, and Close writes them back on OK. Close also reports whether the
 * host changed, and the model keeps the focused control for the next opening.
 */
#include "client/settings_dialog_model.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qvr::client {

namespace {

using C = SettingsControl;
using K = ControlKind;

constexpr SettingsControlLook kControls[] = {
    {C::kCommandsGroup,
     K::kGroupBox,
     "GroupBox1",
     {},
     {8, 8, 273, 73},
     u"Diese Befehle \u00fcbertragen",
     true,
     0},
    {C::kFilterMessageBox,
     K::kCheckBox,
     "cbFilter_Message",
     C::kCommandsGroup,
     {16, 20, 241, 17},
     u"Mitteilung an die Versammlung",
     false,
     0},
    {C::kFilterSetPageBox,
     K::kCheckBox,
     "cbFilter_QVAction_Presenter_SetPage",
     C::kCommandsGroup,
     {16, 44, 241, 17},
     u"Foliennummer",
     false,
     1},
    {C::kNetworkGroup,
     K::kGroupBox,
     "TntGroupBox1",
     {},
     {8, 88, 273, 57},
     u"Netzwerkeinstellungen",
     true,
     1},
    {C::kHostLabel, K::kLabel, "TntLabel1", C::kNetworkGroup, {8, 28, 26, 13}, u"Host:", true, -1},
    {C::kHostEdit, K::kEdit, "edHost", C::kNetworkGroup, {40, 20, 225, 21}, u"", true, 0},
    {C::kOkButton, K::kButton, "BitBtn1", {}, {32, 160, 97, 25}, u"OK", true, 2},
    {C::kCancelButton, K::kButton, "BitBtn2", {}, {168, 160, 97, 25}, u"Cancel", true, 3},
};

// Judges by kind alone. The enabled state is added by TakesFocus, so the two check boxes are in
// the tab chain even though the table marks them disabled.
bool CanHoldFocus(ControlKind kind) {
  return kind != K::kGroupBox && kind != K::kLabel;
}

// The place of a control in the tab walk: its parents' tab orders from the top, then its own.
std::vector<int> TabPath(const SettingsControlLook& look) {
  // Built from the top down; for example, the set-page box gives {0, 1}, the host edit {1, 0} and
  // OK {2}.
  std::vector<int> path{look.tab_order};
  // LookOf throws for a control missing from the table, and the table holds all eight, so the walk
  // only stops at a control without a parent.
  for (auto parent = look.parent; parent; parent = LookOf(*parent).parent) {
    path.insert(path.begin(), LookOf(*parent).tab_order);
  }
  return path;
}

}  // namespace

std::span<const SettingsControlLook> SettingsDialogControls() {
  return kControls;
}

const SettingsControlLook& LookOf(SettingsControl control) {
  for (const SettingsControlLook& look : kControls) {
    if (look.control == control) return look;
  }
  throw std::invalid_argument("not a control of the settings dialog");
}

std::vector<SettingsControl> SettingsTabChain() {
  std::vector<const SettingsControlLook*> focusable;
  for (const SettingsControlLook& look : kControls) {
    if (CanHoldFocus(look.kind)) focusable.push_back(&look);
  }
  // Vectors compare element by element, so the chain comes out as the message box, the set-page
  // box, the host edit, OK, then Cancel.
  std::stable_sort(focusable.begin(), focusable.end(),
                   [](const auto* a, const auto* b) { return TabPath(*a) < TabPath(*b); });
  std::vector<SettingsControl> chain;
  for (const auto* look : focusable) chain.push_back(look->control);
  return chain;
}

bool TakesFocus(SettingsControl control) {
  const SettingsControlLook& look = LookOf(control);
  return CanHoldFocus(look.kind) && look.enabled;
}

DialogResult ResultOf(DialogEvent event) {
  // Only OK and Enter in the host edit accept. Every other event, and any value outside the enum,
  // falls through to Cancel.
  switch (event) {
    case DialogEvent::kOkButton:
    case DialogEvent::kEnterInHost:
      return DialogResult::kOk;
    case DialogEvent::kCancelButton:
    case DialogEvent::kEscape:
    case DialogEvent::kCloseBox:
    case DialogEvent::kQuit:
      break;
  }
  return DialogResult::kCancel;
}

SettingsDialogModel::SettingsDialogModel(Settings& settings) : settings_(settings) {}

std::optional<SettingsDialogValues> SettingsDialogModel::Open() {
  // A second request leaves open_ alone and returns nothing, so the values already shown are not
  // reloaded.
  if (open_) return std::nullopt;
  open_ = true;
  return SettingsDialogValues{settings_.FilterMessage(), settings_.FilterPresenterSetPage(),
                              settings_.Host()};
}

std::optional<SettingsDialogModel::Closing> SettingsDialogModel::Close(
    DialogResult result, const SettingsDialogValues& shown) {
  if (!open_) return std::nullopt;
  open_ = false;
  // On Cancel, host_before stays empty and end_relay_connection stays false.
  Closing closing{result, false, {}};
  if (result != DialogResult::kOk) return closing;
  // Read before Store, so it holds the old host to compare with the shown one.
  closing.host_before = settings_.Host();
  closing.end_relay_connection = shown.host != closing.host_before;
  Store(shown);
  return closing;
}

void SettingsDialogModel::Store(const SettingsDialogValues& values) {
  // Each value through its setter, in the order of the controls.
  settings_.SetFilterMessage(values.filter_message);
  settings_.SetFilterPresenterSetPage(values.filter_set_page);
  settings_.SetHost(values.host);
}

void SettingsDialogModel::RememberFocus(SettingsControl control) {
  // The two check boxes are disabled in the table, so TakesFocus is false for them and the last
  // focused control stays as it was.
  if (TakesFocus(control)) focus_ = control;
}

}  // namespace qvr::client
