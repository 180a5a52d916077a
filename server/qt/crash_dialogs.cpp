/*
 * Implements crash::CrashView with Qt: choices and reports become message boxes, the screenshot is
 * held as a QImage until it is saved, and mail goes to xdg-email or a mailto link. The Actions
 * given to the constructor take the steps that end the program or reach outside it, with defaults
 * filled in for mail and screen grabbing.
 */
#include "server/qt/crash_dialogs.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <utility>

#include "qt_common/message_box.h"
#include "qt_common/text.h"
#include "server/qt/send_assistant.h"

namespace qvr::server::qt {

namespace {

using qt_common::FromUtf8;

// Goes through path::string(), the platform's narrow encoding of the path.
QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

class ScreenPicture final : public crash::Screenshot {
 public:
  explicit ScreenPicture(QImage image) : image_(std::move(image)) {}

  bool SaveAsPng(const std::filesystem::path& file) const override {
    // 8-bit colour keeps the picture small enough for any mail.
    return image_.convertToFormat(QImage::Format_Indexed8).save(PathText(file), "PNG");
  }

 private:
  QImage image_;
};

}  // namespace

// Only send_mail and grab_screen get defaults; close and restart stay empty when unset, and the
// matching calls then do nothing.
CrashDialogs::CrashDialogs(Actions actions) : actions_(std::move(actions)) {
  if (!actions_.send_mail) actions_.send_mail = SendWithMailProgram;
  if (!actions_.grab_screen) {
    actions_.grab_screen = [] {
      QScreen* screen = QGuiApplication::primaryScreen();
      // Without a primary screen the image is null, which GrabScreen turns into no screenshot at
      // all.
      return screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
    };
  }
}

std::optional<crash::Choice> CrashDialogs::Choose(std::string_view title, std::string_view text,
                                                  std::span<const crash::ChoiceButton> buttons) {
  QStringList captions;
  for (const crash::ChoiceButton& button : buttons) captions << FromUtf8(button.caption);
  const int index = qt_common::MessageBox::Choose(nullptr, QMessageBox::Critical, FromUtf8(title),
                                                  FromUtf8(text), captions);
  // The box's index maps to the button in the same place; any other index, negative or past the
  // buttons, gives no choice.
  if (index < 0 || static_cast<std::size_t>(index) >= buttons.size()) return std::nullopt;
  return buttons[static_cast<std::size_t>(index)].choice;
}

void CrashDialogs::ShowReport(std::string_view title, std::string_view report) {
  qt_common::MessageBox::Show(nullptr, QMessageBox::NoIcon, FromUtf8(title), FromUtf8(report));
}

std::optional<crash::SenderDetails> CrashDialogs::AskSenderDetails() {
  return SendAssistant::Ask();
}

std::unique_ptr<crash::Screenshot> CrashDialogs::GrabScreen() {
  QImage image = actions_.grab_screen();
  if (image.isNull()) return nullptr;
  return std::make_unique<ScreenPicture>(std::move(image));
}

void CrashDialogs::SendMail(const crash::BugMail& mail) {
  actions_.send_mail(mail);
}

void CrashDialogs::RestartProgram() {
  if (actions_.restart) actions_.restart();
}

void CrashDialogs::CloseProgram() {
  if (actions_.close) actions_.close();
}

void SendWithMailProgram(const crash::BugMail& mail) {
  const QString xdg_email = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (!xdg_email.isEmpty()) {
    QStringList arguments{QStringLiteral("--subject"), FromUtf8(mail.subject),
                          QStringLiteral("--body"), FromUtf8(mail.body)};
    for (const auto& file : mail.attachments) {
      arguments << QStringLiteral("--attach") << PathText(file);
    }
    // When xdg-email is missing or cannot be started, the mailto link is opened instead.
    if (QProcess::startDetached(xdg_email, arguments)) return;
  }
  // The link text is taken as already percent-encoded and parsed strictly.
  QDesktopServices::openUrl(
      QUrl::fromEncoded(QByteArray::fromStdString(crash::MailtoLink(mail)), QUrl::StrictMode));
}

}  // namespace qvr::server::qt
