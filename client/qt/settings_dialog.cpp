/*
 * Builds the settings dialog's widgets from the model's control table and runs each opening in a
 * nested event loop. The constructor puts every control into controls_, indexed by
 * SettingsControl, and links the tab chain. ShowModal asks the model to open, fills the controls
 * and waits for the first finished signal or a program quit. It then passes the result and the
 * shown values to the model's Close, and calls the host-changed handler when Close asks for it.
 * done and CloseAfterLoop record the focused control first, so the next opening restores it.
 */
#include "client/qt/settings_dialog.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <optional>
#include <vector>

#include "client/qt/icons.h"
#include "qt_common/text.h"

namespace qvr::client::qt {

namespace {

using qt_common::NameOf;
using qt_common::ToQString;
using qt_common::ToU16;

int ResultCode(DialogResult result) {
  // Only kOk maps to Accepted; every other result becomes Rejected.
  return result == DialogResult::kOk ? QDialog::Accepted : QDialog::Rejected;
}

template <class Control>
Control* Make(QWidget* parent, const SettingsControlLook& look) {
  auto* control = new Control(parent);
  control->setText(ToQString(look.caption));
  return control;
}

}  // namespace

SettingsDialog::SettingsDialog(Settings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      model_(settings) {
  setObjectName(NameOf(kSettingsDialog.object_name));
  setWindowTitle(ToQString(kSettingsDialog.title));
  setWindowIcon(SettingsIcon());
  // The dialog's look is that of an 8-point shell dialog font; a system without it falls
  // back to its own default family at the same size.
  setFont(QFont(ToQString(kSettingsDialog.font_family), kSettingsDialog.font_points));
  setFixedSize(kSettingsDialog.width, kSettingsDialog.height);
  setSizeGripEnabled(false);
  CreateControls();
  SetTabOrder();
}

QWidget* SettingsDialog::Widget(SettingsControl control) const {
  return controls_.at(static_cast<std::size_t>(control));
}

QWidget* SettingsDialog::MakeControl(const SettingsControlLook& look) {
  // A control with a parent is placed inside that parent's widget, so the table must list a parent
  // before its children; until then the parent's slot in controls_ is still null.
  QWidget* parent = look.parent ? Widget(*look.parent) : this;
  QWidget* control = nullptr;
  switch (look.kind) {
    case ControlKind::kGroupBox: {
      auto* group = new QGroupBox(parent);
      group->setTitle(ToQString(look.caption));
      control = group;
      break;
    }
    case ControlKind::kCheckBox:
      control = Make<QCheckBox>(parent, look);
      break;
    case ControlKind::kLabel:
      control = Make<QLabel>(parent, look);
      break;
    case ControlKind::kEdit:
      control = Make<QLineEdit>(parent, look);
      break;
    case ControlKind::kButton:
      control = Make<QPushButton>(parent, look);
      break;
  }
  control->setObjectName(NameOf(look.object_name));
  control->setGeometry(look.place.x, look.place.y, look.place.width, look.place.height);
  control->setEnabled(look.enabled);
  return control;
}

void SettingsDialog::CreateControls() {
  for (const SettingsControlLook& look : SettingsDialogControls()) {
    // at() throws std::out_of_range for a control value of 8 or more, the size of controls_.
    controls_.at(static_cast<std::size_t>(look.control)) = MakeControl(look);
  }
  // These static_casts rely on the table giving each of these controls the matching kind.
  filter_message_box_ = static_cast<QCheckBox*>(Widget(SettingsControl::kFilterMessageBox));
  filter_set_page_box_ = static_cast<QCheckBox*>(Widget(SettingsControl::kFilterSetPageBox));
  host_label_ = static_cast<QLabel*>(Widget(SettingsControl::kHostLabel));
  host_edit_ = static_cast<QLineEdit*>(Widget(SettingsControl::kHostEdit));
  ok_button_ = static_cast<QPushButton*>(Widget(kDefaultButton));
  cancel_button_ = static_cast<QPushButton*>(Widget(kCancelButton));

  // The label sizes itself to its text, so a wider fallback font does not clip it.
  host_label_->resize(host_label_->size().expandedTo(host_label_->sizeHint()));
  host_label_->setBuddy(host_edit_);
  // Enter presses the default button; QDialog gives Escape and the close box to reject().
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this,
          [this] { done(ResultCode(ResultOf(DialogEvent::kOkButton))); });
  connect(cancel_button_, &QPushButton::clicked, this,
          [this] { done(ResultCode(ResultOf(DialogEvent::kCancelButton))); });
}

void SettingsDialog::SetTabOrder() {
  const std::vector<SettingsControl> chain = SettingsTabChain();
  // Links consecutive pairs: a chain A, B, C gives A to B and then B to C, while an empty or
  // single-entry chain sets nothing.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    setTabOrder(Widget(chain[i - 1]), Widget(chain[i]));
  }
}

int SettingsDialog::ShowModal() {
  const std::optional<SettingsDialogValues> values = model_.Open();
  // No values means the model will not open, as while the dialog is already open, so the open
  // dialog is only brought forward.
  if (!values) {
    raise();
    activateWindow();
    return Rejected;
  }
  ShowValues(*values);
  // A close that does not pass through done therefore reads as Rejected.
  setResult(Rejected);
  MoveToScreenCentre();
  show();
  MoveToScreenCentre();  // again, now that the frame around the dialog is known
  Widget(model_.FocusOnOpen())->setFocus(Qt::OtherFocusReason);

  // Run until the dialog closes; the first close decides the answer. A quit of the whole
  // program ends this loop too, and the dialog then closes as the model says a quit does.
  QPointer<SettingsDialog> guard(this);
  QEventLoop loop;
  std::optional<int> finished;
  connect(
      this, &QDialog::finished, &loop,
      [&finished, &loop](int code) {
        finished = code;
        loop.quit();
      },
      Qt::SingleShotConnection);
  loop.exec(QEventLoop::DialogExec);
  // The dialog was destroyed during the loop, so no member may be touched and the answer is
  // Rejected.
  if (!guard) return Rejected;
  // When a program quit ended the loop, the dialog is still visible and is hidden here.
  CloseAfterLoop();

  // An empty finished means the loop ended by a quit, and the model decides the result for that
  // case.
  const DialogResult result =
      finished ? (*finished == Accepted ? DialogResult::kOk : DialogResult::kCancel)
               : ResultOf(DialogEvent::kQuit);
  const auto closing = model_.Close(result, ShownValues());
  if (closing && closing->end_relay_connection && on_host_changed_) {
    on_host_changed_(closing->host_before);
  }
  return ResultCode(result);
}

void SettingsDialog::done(int result) {
  // Recorded before QDialog::done hides the dialog.
  RememberFocus();
  QDialog::done(result);
}

void SettingsDialog::CloseAfterLoop() {
  // Already hidden means done ran and has recorded the focus.
  if (!isVisible()) return;
  RememberFocus();
  setResult(Rejected);
  hide();
}

void SettingsDialog::RememberFocus() {
  QWidget* focus = focusWidget();
  for (const SettingsControlLook& look : SettingsDialogControls()) {
    // A null focus widget matches no control, so nothing is recorded.
    if (focus && Widget(look.control) == focus) model_.RememberFocus(look.control);
  }
}

void SettingsDialog::ShowValues(const SettingsDialogValues& values) {
  filter_message_box_->setChecked(values.filter_message);
  filter_set_page_box_->setChecked(values.filter_set_page);
  host_edit_->setText(ToQString(values.host));
}

SettingsDialogValues SettingsDialog::ShownValues() const {
  // The order follows SettingsDialogValues: message filter, set-page filter, then host.
  return {filter_message_box_->isChecked(), filter_set_page_box_->isChecked(),
          ToU16(host_edit_->text())};
}

void SettingsDialog::MoveToScreenCentre() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // frameGeometry includes the window frame, which is known only after show, so ShowModal calls
  // this both before and after showing.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

}  // namespace qvr::client::qt
