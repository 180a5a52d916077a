// The server's crash reporter without its dialogs: every exception that reaches the top of
// the UI thread is recorded in the report file (unless it repeats one reported in this run)
// and put before the user, who may send or read the report, go on, restart or close the
// program. A GUI layer (Qt, Win32) implements CrashView; the whole flow is here.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crash/bug_mail.h"
#include "crash/crash_report.h"

namespace qvr::crash {

// The dialog's title: the program's name.
inline constexpr std::string_view kDialogTitle = "QVRemoteServer";
inline constexpr std::string_view kDialogIntro = "An error occurred in the application.";
// The dialog's text: the intro, an empty line, the exception's message.
std::string DialogText(const BugReport& report);

enum class Choice { kSend, kShow, kContinue, kRestart, kClose };

struct ChoiceButton {
  Choice choice;
  std::string_view caption;
};
// The dialog's buttons, left to right. No save or print button.
std::span<const ChoiceButton> DialogButtons();

// A picture of the whole screen, taken when the error is handled, before a dialog covers it.
class Screenshot {
 public:
  virtual ~Screenshot() = default;
  // Writes the picture as a PNG in 8-bit colour; false when that failed.
  virtual bool SaveAsPng(const std::filesystem::path& file) const = 0;
};

// What the reporter asks of a GUI layer. Every call comes on the UI thread; nothing is done
// without the user's word.
class CrashView {
 public:
  virtual ~CrashView() = default;
  // The dialog: the error icon, `title`, `text` and the buttons in order. The user's choice,
  // or nothing when the dialog was closed without one (the program then goes on).
  virtual std::optional<Choice> Choose(std::string_view title, std::string_view text,
                                       std::span<const ChoiceButton> buttons) = 0;
  // The report's text in a box of its own; returns when that is closed.
  virtual void ShowReport(std::string_view title, std::string_view report) = 0;
  // The send assistant (SendAssistantModel); nothing when the user cancels.
  virtual std::optional<SenderDetails> AskSenderDetails() = 0;
  // A picture of the whole screen; nullptr when none can be taken.
  virtual std::unique_ptr<Screenshot> GrabScreen() = 0;
  // Hands the mail to the user's mail program.
  virtual void SendMail(const BugMail& mail) = 0;
  // Ends the program and starts it anew; ends it. Both return; the program ends afterwards.
  virtual void RestartProgram() = 0;
  virtual void CloseProgram() = 0;
};

class CrashReporter {
 public:
  // Both must outlive the reporter.
  CrashReporter(BugReportLog& log, CrashView& view);

  // The UI thread's top-level handler. Records the report; a repeat ends here. Then asks
  // the user until "continue application" (or a close of the dialog), "restart application"
  // or "close application"; "send bug report" and "show bug report" ask again afterwards.
  void Handle(std::exception_ptr error);

  // Where the files to attach are written, next to the report file.
  std::filesystem::path OutboxFolder() const { return crash::OutboxFolder(log_.file()); }

 private:
  void Send(std::string_view report, const Screenshot* screen);

  BugReportLog& log_;
  CrashView& view_;
};

}  // namespace qvr::crash
