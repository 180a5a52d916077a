#include "client/qt/settings_dialog.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "client/qt/icons.h"

namespace qvr::client::qt {

namespace {

QString ToQString(const std::u16string& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

template <class Control>
Control* Make(QWidget* parent, const char* name, const QRect& place) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(place);
  return control;
}

}  // namespace

SettingsDialog::SettingsDialog(Settings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  setObjectName(QStringLiteral("dlSettings"));
  setWindowTitle(QStringLiteral("Remote Sender Konfiguration"));
  setWindowIcon(SettingsIcon());
  // The dialog's look is that of an 8-point shell dialog font; a system without it falls
  // back to its own default family at the same size.
  setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
  setFixedSize(297, 207);
  setSizeGripEnabled(false);
  CreateControls();
  SetTabOrder();
}

void SettingsDialog::CreateControls() {
  commands_group_ = Make<QGroupBox>(this, "GroupBox1", {8, 8, 273, 73});
  commands_group_->setTitle(QStringLiteral("Diese Befehle übertragen"));
  filter_message_box_ = Make<QCheckBox>(commands_group_, "cbFilter_Message", {16, 20, 241, 17});
  filter_message_box_->setText(QStringLiteral("Mitteilung an die Versammlung"));
  filter_message_box_->setEnabled(false);
  filter_set_page_box_ =
      Make<QCheckBox>(commands_group_, "cbFilter_QVAction_Presenter_SetPage", {16, 44, 241, 17});
  filter_set_page_box_->setText(QStringLiteral("Foliennummer"));
  filter_set_page_box_->setEnabled(false);

  network_group_ = Make<QGroupBox>(this, "TntGroupBox1", {8, 88, 273, 57});
  network_group_->setTitle(QStringLiteral("Netzwerkeinstellungen"));
  host_label_ = Make<QLabel>(network_group_, "TntLabel1", {8, 28, 26, 13});
  host_label_->setText(QStringLiteral("Host:"));
  // The label sizes itself to its text, so a wider fallback font does not clip it.
  host_label_->resize(host_label_->size().expandedTo(host_label_->sizeHint()));
  host_edit_ = Make<QLineEdit>(network_group_, "edHost", {40, 20, 225, 21});
  host_label_->setBuddy(host_edit_);

  ok_button_ = Make<QPushButton>(this, "BitBtn1", {32, 160, 97, 25});
  ok_button_->setText(QStringLiteral("OK"));
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &QDialog::accept);
  cancel_button_ = Make<QPushButton>(this, "BitBtn2", {168, 160, 97, 25});
  cancel_button_->setText(QStringLiteral("Cancel"));
  connect(cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::SetTabOrder() {
  setTabOrder(filter_message_box_, filter_set_page_box_);
  setTabOrder(filter_set_page_box_, host_edit_);
  setTabOrder(host_edit_, ok_button_);
  setTabOrder(ok_button_, cancel_button_);
}

int SettingsDialog::ShowModal() {
  if (open_) {
    raise();
    activateWindow();
    return Rejected;
  }
  open_ = true;
  disconnect_on_close_ = false;
  LoadFromSettings();
  setResult(Rejected);
  MoveToScreenCentre();
  show();
  MoveToScreenCentre();  // again, now that the frame around the dialog is known
  QWidget* focus = last_focus_ ? last_focus_.data() : host_edit_;
  focus->setFocus(Qt::OtherFocusReason);

  // Run until the dialog closes; the first close decides the answer. A quit of the whole
  // program ends this loop too, and the dialog then closes as cancelled.
  QPointer<SettingsDialog> guard(this);
  QEventLoop loop;
  int answer = Rejected;
  connect(
      this, &QDialog::finished, &loop,
      [&answer, &loop](int code) {
        answer = code;
        loop.quit();
      },
      Qt::SingleShotConnection);
  loop.exec(QEventLoop::DialogExec);
  if (!guard) return Rejected;
  CloseAfterLoop();

  if (answer == Accepted) StoreToSettings();
  open_ = false;
  if (disconnect_on_close_ && on_host_changed_) on_host_changed_(host_before_);
  return answer;
}

void SettingsDialog::done(int result) {
  RememberFocus();
  QDialog::done(result);
}

void SettingsDialog::CloseAfterLoop() {
  if (!isVisible()) return;
  RememberFocus();
  setResult(Rejected);
  hide();
}

void SettingsDialog::RememberFocus() {
  QWidget* focus = focusWidget();
  if (focus && isAncestorOf(focus)) last_focus_ = focus;
}

void SettingsDialog::LoadFromSettings() {
  filter_message_box_->setChecked(settings_.FilterMessage());
  filter_set_page_box_->setChecked(settings_.FilterPresenterSetPage());
  host_edit_->setText(ToQString(settings_.Host()));
}

void SettingsDialog::StoreToSettings() {
  settings_.SetFilterMessage(filter_message_box_->isChecked());
  settings_.SetFilterPresenterSetPage(filter_set_page_box_->isChecked());
  std::u16string host = ToU16(host_edit_->text());
  if (host != settings_.Host()) {
    disconnect_on_close_ = true;
    host_before_ = settings_.Host();
  }
  settings_.SetHost(std::move(host));
}

void SettingsDialog::MoveToScreenCentre() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

}  // namespace qvr::client::qt
