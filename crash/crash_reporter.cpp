/*
 * Drives the crash dialog through the CrashView interface. Handle records the report, takes the
 * screenshot once, then loops on the user's choice until one of them ends the dialog. Send gathers
 * the sender's details, builds the mail, writes the attachments into the outbox folder, and hands
 * the mail to the view.
 */
#include "crash/crash_reporter.h"

namespace qvr::crash {

namespace {

constexpr ChoiceButton kButtons[] = {
    {Choice::kSend, "send bug report"},          {Choice::kShow, "show bug report"},
    {Choice::kContinue, "continue application"}, {Choice::kRestart, "restart application"},
    {Choice::kClose, "close application"},
};

}  // namespace

std::string DialogText(const BugReport& report) {
  return std::string(kDialogIntro) + "\n\n" + report.message;
}

std::span<const ChoiceButton> DialogButtons() {
  return kButtons;
}

CrashReporter::CrashReporter(BugReportLog& log, CrashView& view) : log_(log), view_(view) {}

void CrashReporter::Handle(std::exception_ptr error) {
  const BugReport report = MakeBugReport(error, "main thread (UI)");
  if (!log_.Record(report)) return;
  const std::string text = FormatBugReport(report);
  // Taken now, before a dialog of ours covers the screen; it leaves memory only when sent.
  const std::unique_ptr<Screenshot> screen = view_.GrabScreen();
  while (true) {
    switch (view_.Choose(kDialogTitle, DialogText(report), DialogButtons())
                .value_or(Choice::kContinue)) {
      case Choice::kSend:
        Send(text, screen.get());
        break;
      case Choice::kShow:
        view_.ShowReport(kDialogTitle, text);
        break;
      case Choice::kRestart:
        view_.RestartProgram();
        return;
      case Choice::kClose:
        view_.CloseProgram();
        return;
      case Choice::kContinue:
        return;
    }
  }
}

void CrashReporter::Send(std::string_view report, const Screenshot* screen) {
  const std::optional<SenderDetails> details = view_.AskSenderDetails();
  if (!details) return;
  BugMail mail = MakeBugMail(*details, report);
  const std::filesystem::path folder = OutboxFolder();
  if (auto file = WriteReportAttachment(folder, report)) mail.attachments.push_back(*file);
  // The screenshot goes along only if one was taken, the user kept the box ticked and the PNG was
  // saved. If the report file cannot be written, the mail still goes out, with the report in its
  // body.
  if (details->attach_screenshot && screen) {
    const std::filesystem::path shot = folder / kScreenshotAttachment;
    if (screen->SaveAsPng(shot)) mail.attachments.push_back(shot);
  }
  view_.SendMail(mail);
}

}  // namespace qvr::crash
