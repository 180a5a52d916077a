// The crash reporter's dialogs on Win32: the choice as a box with the five buttons (the
// error icon, title and text), the report in a box of its own, the send assistant, the
// screen as an 8-bit PNG and the user's mail program. The flow itself is
// crash::CrashReporter's.
#pragma once

#include <functional>
#include <memory>

#include "crash/bug_mail.h"
#include "crash/crash_reporter.h"

namespace qvr::server::win32 {

class CrashDialogs final : public crash::CrashView {
 public:
  // What the dialog's buttons lead to outside the dialogs; tests put fakes here.
  struct Actions {
    std::function<void()> close;                           // end the program
    std::function<void()> restart;                         // end it and start it anew
    std::function<void(const crash::BugMail&)> send_mail;  // default: SendWithMailProgram
    // default: the whole screen (ScreenPicture::GrabWholeScreen)
    std::function<std::unique_ptr<crash::Screenshot>()> grab_screen;
  };

  explicit CrashDialogs(Actions actions);

  // Through win32_common::ModalBox::Choose, which tests can answer in advance.
  std::optional<crash::Choice> Choose(std::string_view title, std::string_view text,
                                      std::span<const crash::ChoiceButton> buttons) override;
  // The report box (template IDD_REPORT): the report, read-only, and "OK".
  void ShowReport(std::string_view title, std::string_view report) override;
  std::optional<crash::SenderDetails> AskSenderDetails() override;
  std::unique_ptr<crash::Screenshot> GrabScreen() override;
  void SendMail(const crash::BugMail& mail) override;
  void RestartProgram() override;
  void CloseProgram() override;

 private:
  Actions actions_;
};

}  // namespace qvr::server::win32
