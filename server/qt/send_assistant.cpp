/*
 * Builds the dialog's widgets, with captions and object names taken from
 * crash::SendAssistantModel, and keeps the model in step with every edit through signal
 * connections, so Details() reads the model rather than the widgets. Ask either returns, once, an
 * answer stored beforehand by SetNextAnswer, or runs the dialog modally and returns the model's
 * details only when it is accepted. The Send button's enabled state follows model_.CanSend() and
 * is re-checked after each e-mail edit.
 */
#include "server/qt/send_assistant.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "qt_common/text.h"

namespace qvr::server::qt {

namespace {

using Model = crash::SendAssistantModel;
using qt_common::FromUtf8;
using qt_common::NameOf;

// `set` is kept apart from `answer` so that a stored "nothing" (a cancel) differs from no stored
// answer at all.
struct PendingAnswer {
  bool set = false;
  std::optional<crash::SenderDetails> answer;
};

// A function-local static: one instance for the whole program, created on first use and shared by
// every Ask and SetNextAnswer call.
PendingAnswer& Pending() {
  static PendingAnswer pending;
  return pending;
}

}  // namespace

SendAssistant::SendAssistant(QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromUtf8(Model::kTitle));
  auto* layout = new QVBoxLayout(this);
  name_ = new QLineEdit(this);
  name_->setObjectName(NameOf(Model::kNameObjectName));
  email_ = new QLineEdit(this);
  email_->setObjectName(NameOf(Model::kEmailObjectName));
  description_ = new QPlainTextEdit(this);
  description_->setObjectName(NameOf(Model::kDescriptionObjectName));
  layout->addWidget(new QLabel(FromUtf8(Model::kNameLabel), this));
  layout->addWidget(name_);
  layout->addWidget(new QLabel(FromUtf8(Model::kEmailLabel), this));
  layout->addWidget(email_);
  layout->addWidget(new QLabel(FromUtf8(Model::kDescriptionLabel), this));
  layout->addWidget(description_);
  screenshot_ = new QCheckBox(FromUtf8(Model::kScreenshotCaption), this);
  screenshot_->setObjectName(NameOf(Model::kScreenshotObjectName));
  // The check box starts from the model's default, so the widget and the model agree before any
  // toggle.
  screenshot_->setChecked(model_.Details().attach_screenshot);
  layout->addWidget(screenshot_);
  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->button(QDialogButtonBox::Ok)->setText(FromUtf8(Model::kSendCaption));
  buttons_->button(QDialogButtonBox::Cancel)->setText(FromUtf8(Model::kCancelCaption));
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  connect(name_, &QLineEdit::textChanged, this,
          [this](const QString& text) { model_.SetName(text.toStdString()); });
  connect(description_, &QPlainTextEdit::textChanged, this,
          [this] { model_.SetDescription(description_->toPlainText().toStdString()); });
  connect(screenshot_, &QCheckBox::toggled, this,
          [this](bool checked) { model_.SetAttachScreenshot(checked); });
  const auto email_changed = [this](const QString& text) {
    model_.SetEmail(text.toStdString());
    SendButton()->setEnabled(model_.CanSend());
  };
  connect(email_, &QLineEdit::textChanged, this, email_changed);
  // Run once by hand so that Send starts enabled or disabled according to the model for the
  // initial empty e-mail, before any typing.
  email_changed(email_->text());
}

std::optional<crash::SenderDetails> SendAssistant::Ask(QWidget* parent) {
  // A stored answer is used up: `set` is cleared and the answer reset, so the next Ask shows the
  // dialog again. Example: SetNextAnswer(std::nullopt) followed by Ask() returns nothing without
  // showing anything.
  if (Pending().set) {
    Pending().set = false;
    return std::exchange(Pending().answer, std::nullopt);
  }
  SendAssistant assistant(parent);
  // exec() blocks in a nested event loop; Cancel, closing the window or any other result besides
  // Accepted yields nothing.
  if (assistant.exec() != QDialog::Accepted) return std::nullopt;
  return assistant.Details();
}

void SendAssistant::SetNextAnswer(std::optional<crash::SenderDetails> answer) {
  Pending() = {true, std::move(answer)};
}

QPushButton* SendAssistant::SendButton() const {
  return buttons_->button(QDialogButtonBox::Ok);
}

}  // namespace qvr::server::qt
