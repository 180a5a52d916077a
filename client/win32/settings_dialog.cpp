/*
 * The Win32 side of the settings dialog maps SettingsControl values to resource identifiers, fills
 * the controls from the values SettingsDialogModel gives on opening, and reads them back for the
 * model on closing. ShowModal asks the model to open, runs the dialog loop, turns its code into a
 * DialogResult and passes the model's closing report on to the host-changed handler. The control
 * focused at closing is reported to the model, which names the focus for the next opening.
 */
#include "client/win32/settings_dialog.h"

#include <stdexcept>

#include "client/win32/resource_ids.h"
#include "win32_common/text.h"

namespace qvr::client::win32 {

namespace {

using win32_common::Icon;

struct ControlIds {
  SettingsControl control;
  int id;
};
// Each SettingsControl has one entry; ControlId and OnClose search this table in opposite
// directions.
constexpr ControlIds kControlIds[] = {
    {SettingsControl::kCommandsGroup, IDC_GroupBox1},
    {SettingsControl::kFilterMessageBox, IDC_cbFilter_Message},
    {SettingsControl::kFilterSetPageBox, IDC_cbFilter_QVAction_Presenter_SetPage},
    {SettingsControl::kNetworkGroup, IDC_TntGroupBox1},
    {SettingsControl::kHostLabel, IDC_TntLabel1},
    {SettingsControl::kHostEdit, IDC_edHost},
    {SettingsControl::kOkButton, IDC_BitBtn1},
    {SettingsControl::kCancelButton, IDC_BitBtn2},
};

bool Checked(HWND box) {
  // An indeterminate box reads as unchecked.
  return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND box, bool checked) {
  SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

}  // namespace

int ControlId(SettingsControl control) {
  for (const ControlIds& entry : kControlIds) {
    if (entry.control == control) return entry.id;
  }
  throw std::invalid_argument("not a control of the settings dialog");
}

SettingsDialog::SettingsDialog(Settings& settings, HWND owner)
    : Dialog(IDD_dlSettings, owner),
      model_(settings),
      small_icon_(IDI_SETTINGS, Icon::Size::kSmall),
      large_icon_(IDI_SETTINGS, Icon::Size::kLarge) {
  // The small icon serves the caption, the big one Alt+Tab.
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.handle()));
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large_icon_.handle()));
}

int SettingsDialog::ShowModal() {
  const std::optional<SettingsDialogValues> values = model_.Open();
  // No values means the dialog is already open, so it is only raised.
  if (!values) {
    Raise();
    return IDCANCEL;
  }
  opening_values_ = *values;
  // Run returns IDCANCEL for Escape, the close box and a quit request as well.
  const std::optional<int> code = Run();
  const DialogResult result =
      code == IDOK ? ResultOf(DialogEvent::kOkButton) : ResultOf(DialogEvent::kCancelButton);
  // The controls are read after Run returns; the dialog is hidden, not destroyed, so they still
  // hold what the user left in them.
  const auto closing = model_.Close(result, ShownValues());
  if (closing && closing->end_relay_connection && on_host_changed_) {
    on_host_changed_(closing->host_before);
  }
  return result == DialogResult::kOk ? IDOK : IDCANCEL;
}

void SettingsDialog::OnOpen() {
  SetChecked(Control(SettingsControl::kFilterMessageBox), opening_values_.filter_message);
  SetChecked(Control(SettingsControl::kFilterSetPageBox), opening_values_.filter_set_page);
  SetWindowTextW(Control(SettingsControl::kHostEdit),
                 win32_common::ToWide(opening_values_.host).c_str());
  MoveToScreenCentre();
}

HWND SettingsDialog::FocusOnOpen() const {
  return Control(model_.FocusOnOpen());
}

void SettingsDialog::OnClose(HWND focus) {
  // Without a focused control the model is not told anything.
  if (focus == nullptr) return;
  const int id = GetDlgCtrlID(focus);
  for (const ControlIds& entry : kControlIds) {
    // A focus on a window that is not in the table is not reported.
    if (entry.id == id) model_.RememberFocus(entry.control);
  }
}

SettingsDialogValues SettingsDialog::ShownValues() const {
  return {Checked(Control(SettingsControl::kFilterMessageBox)),
          Checked(Control(SettingsControl::kFilterSetPageBox)),
          win32_common::FromWide(win32_common::WindowText(Control(SettingsControl::kHostEdit)))};
}

void SettingsDialog::MoveToScreenCentre() const {
  RECT frame;
  GetWindowRect(hwnd(), &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  // Centred on the work area of the window's monitor: with a work area of 0,0 to 1920,1040 and a
  // 400 by 300 frame, the corner goes to 760,370.
  SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace qvr::client::win32
