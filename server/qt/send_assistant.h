// The send assistant in Qt: the widgets of crash::SendAssistantModel, which asks, before a
// bug report is sent, for the sender's name, e-mail address (required) and the situation in
// which the error occurred, and whether the screenshot goes along.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <optional>

#include "crash/bug_mail.h"

namespace qvr::server::qt {

class SendAssistant final : public QDialog {
 public:
  explicit SendAssistant(QWidget* parent = nullptr);

  // Runs the dialog; nothing when the user cancels. A pre-set answer is returned at once.
  static std::optional<crash::SenderDetails> Ask(QWidget* parent = nullptr);
  // Test hook: the answer of the next Ask (nothing: cancelled).
  static void SetNextAnswer(std::optional<crash::SenderDetails> answer);

  crash::SenderDetails Details() const { return model_.Details(); }
  // The button that sends; enabled only while the model allows it.
  QPushButton* SendButton() const;
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* EmailEdit() const { return email_; }
  QPlainTextEdit* DescriptionEdit() const { return description_; }
  QCheckBox* ScreenshotCheck() const { return screenshot_; }

 private:
  crash::SendAssistantModel model_;
  QLineEdit* name_;
  QLineEdit* email_;
  QPlainTextEdit* description_;
  QCheckBox* screenshot_;
  QDialogButtonBox* buttons_;
};

}  // namespace qvr::server::qt
