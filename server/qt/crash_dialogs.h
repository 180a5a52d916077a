// The crash reporter's dialogs in Qt: the choice and the report as message boxes that tests
// can answer in advance, the send assistant, the screen as an 8-bit PNG, and the user's mail
// program through xdg-email or a mailto link. The flow itself is crash::CrashReporter's.
#pragma once

#include <QImage>
#include <functional>

#include "crash/bug_mail.h"
#include "crash/crash_reporter.h"

namespace qvr::server::qt {

// Hands the mail to the user's mail program: xdg-email where installed, which attaches the
// files; else a mailto link, which cannot, so the body carries the report as well.
void SendWithMailProgram(const crash::BugMail& mail);

class CrashDialogs final : public crash::CrashView {
 public:
  // What the dialog's buttons lead to outside the dialogs; tests put fakes here.
  struct Actions {
    std::function<void()> close;                           // end the program
    std::function<void()> restart;                         // end it and start it anew
    std::function<void(const crash::BugMail&)> send_mail;  // default: SendWithMailProgram
    std::function<QImage()> grab_screen;                   // default: the whole primary screen
  };

  explicit CrashDialogs(Actions actions);

  std::optional<crash::Choice> Choose(std::string_view title, std::string_view text,
                                      std::span<const crash::ChoiceButton> buttons) override;
  void ShowReport(std::string_view title, std::string_view report) override;
  std::optional<crash::SenderDetails> AskSenderDetails() override;
  std::unique_ptr<crash::Screenshot> GrabScreen() override;
  void SendMail(const crash::BugMail& mail) override;
  void RestartProgram() override;
  void CloseProgram() override;

 private:
  Actions actions_;
};

}  // namespace qvr::server::qt
