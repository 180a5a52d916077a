// The crash reporter's flow without any GUI: a scripted view answers every question in
// advance, so no test waits on a dialog.
#include "crash/crash_reporter.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::crash {
namespace {

// Writes a stand-in picture, or fails when told to.
class FakeScreenshot final : public Screenshot {
 public:
  // saves decides whether SaveAsPng writes a small file and reports success, or returns false
  // without touching the disk.
  explicit FakeScreenshot(bool saves) : saves_(saves) {}
  bool SaveAsPng(const std::filesystem::path& file) const override {
    if (!saves_) return false;
    std::ofstream out(file, std::ios::binary);
    // Success is the stream state after flushing, so a file that could not be opened also counts
    // as a failure.
    return static_cast<bool>(out << "picture" << std::flush);
  }

 private:
  bool saves_;
};

// Answers from its script and notes every step it was asked for.
class ScriptedView final : public CrashView {
 public:
  // Scripted answers are used front to back, one for each Choose or AskSenderDetails call; nullopt
  // stands for a dialog closed without a choice.
  std::deque<std::optional<Choice>> choices;
  std::deque<std::optional<SenderDetails>> senders;
  // Selects what GrabScreen returns: no screenshot, one that saves, or one whose save fails.
  enum class Screen { kNone, kSaves, kFailsToSave } screen = Screen::kSaves;

  // The names of the view calls in the order the reporter made them, which the tests compare as a
  // whole.
  std::vector<std::string> steps;
  std::vector<std::pair<std::string, std::string>> dialogs;  // title, text
  std::vector<std::pair<std::string, std::string>> reports;  // title, text
  std::vector<BugMail> mails;

  std::optional<Choice> Choose(std::string_view title, std::string_view text,
                               std::span<const ChoiceButton> buttons) override {
    steps.push_back("choose");
    dialogs.emplace_back(title, text);
    // The reporter must pass the very span that DialogButtons returns; the comparison is by
    // address, so a copy fails.
    EXPECT_EQ(buttons.data(), DialogButtons().data());
    if (choices.empty()) {
      ADD_FAILURE() << "the reporter asked more often than the script answers";
      // Running out of answers fails the test but returns continue, which ends the handling as the
      // continue case shows, so the test cannot loop.
      return Choice::kContinue;
    }
    auto choice = choices.front();
    choices.pop_front();
    return choice;
  }
  void ShowReport(std::string_view title, std::string_view report) override {
    steps.push_back("show");
    reports.emplace_back(title, report);
  }
  std::optional<SenderDetails> AskSenderDetails() override {
    steps.push_back("ask");
    if (senders.empty()) {
      ADD_FAILURE() << "the reporter asked for the sender unexpectedly";
      return std::nullopt;
    }
    auto sender = senders.front();
    senders.pop_front();
    return sender;
  }
  std::unique_ptr<Screenshot> GrabScreen() override {
    steps.push_back("grab");
    // Screen::kNone returns null, so the reporter has to cope with having no screenshot at all.
    if (screen == Screen::kNone) return nullptr;
    return std::make_unique<FakeScreenshot>(screen == Screen::kSaves);
  }
  void SendMail(const BugMail& mail) override {
    steps.push_back("mail");
    mails.push_back(mail);
  }
  void RestartProgram() override { steps.push_back("restart"); }
  void CloseProgram() override { steps.push_back("close"); }
};

std::exception_ptr Failure(const std::string& message) {
  return std::make_exception_ptr(std::runtime_error(message));
}

// Sender details for the send cases; attach_screenshot is true, so a picture is asked for unless a
// case turns it off.
const SenderDetails kAnn{"Ann", "ann@example.org", "pressed Send", true};

class CrashReporterTest : public ::testing::Test {
 protected:
  // Runs after every test: each scripted answer must have been used, so a reporter that asks fewer
  // questions than expected also fails.
  ~CrashReporterTest() override {
    EXPECT_TRUE(view_.choices.empty()) << "answers left over";
    EXPECT_TRUE(view_.senders.empty()) << "sender details left over";
  }

  test::TempDir dir_;
  // The log file sits two levels inside the temporary folder, and the outbox is expected beside
  // that file.
  BugReportLog log_{dir_.path() / "reports" / "bugreport.txt"};
  ScriptedView view_;
  // Members are built in declaration order: dir_ first, then log_, then the reporter, which is
  // built from log_ and view_.
  CrashReporter reporter_{log_, view_};
};

// The dialog text is a fixed sentence, a blank line, then the report's message. The five buttons
// must come in this order with these captions.
TEST(CrashDialogTest, TitleTextAndTheFiveButtonsInOrder) {
  EXPECT_EQ(kDialogTitle, "QVRemoteServer");
  BugReport report;
  report.message = "Could not bind socket. Address and port are already in use.";
  EXPECT_EQ(DialogText(report),
            "An error occurred in the application.\n\n"
            "Could not bind socket. Address and port are already in use.");
  const std::pair<Choice, std::string_view> expected[] = {
      {Choice::kSend, "send bug report"},          {Choice::kShow, "show bug report"},
      {Choice::kContinue, "continue application"}, {Choice::kRestart, "restart application"},
      {Choice::kClose, "close application"},
  };
  const auto buttons = DialogButtons();
  ASSERT_EQ(buttons.size(), std::size(expected));
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].choice, expected[i].first) << i;
    EXPECT_EQ(buttons[i].caption, expected[i].second) << i;
  }
}

// The screen is grabbed first, before the dialog. Show and send return to the dialog, while
// continue, restart, close or a closed dialog end the handling. A cancelled sender dialog sends no
// mail.
TEST_F(CrashReporterTest, EachChoiceLeadsToItsStepsUntilContinueRestartOrClose) {
  const struct {
    const char* what;
    std::vector<std::optional<Choice>> choices;
    std::vector<std::optional<SenderDetails>> senders;
    std::vector<std::string> steps;
  } cases[] = {
      {"continue", {Choice::kContinue}, {}, {"grab", "choose"}},
      {"dialog closed", {std::nullopt}, {}, {"grab", "choose"}},
      {"restart", {Choice::kRestart}, {}, {"grab", "choose", "restart"}},
      {"close", {Choice::kClose}, {}, {"grab", "choose", "close"}},
      {"show, then continue",
       {Choice::kShow, Choice::kContinue},
       {},
       {"grab", "choose", "show", "choose"}},
      {"send cancelled, then close",
       {Choice::kSend, Choice::kClose},
       {std::nullopt},
       {"grab", "choose", "ask", "choose", "close"}},
      {"send, show, send again, restart",
       {Choice::kSend, Choice::kShow, Choice::kSend, Choice::kRestart},
       {kAnn, kAnn},
       {"grab", "choose", "ask", "mail", "choose", "show", "choose", "ask", "mail", "choose",
        "restart"}},
  };
  // Each case raises a different message, because a repeated type and message would be skipped
  // without any dialog.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_.steps.clear();
    view_.choices.assign(c.choices.begin(), c.choices.end());
    view_.senders.assign(c.senders.begin(), c.senders.end());
    reporter_.Handle(Failure("failure " + std::to_string(n++)));
    EXPECT_EQ(view_.steps, c.steps);
  }
}

// The shown report is the whole file content, which here holds only this one report. The dialog
// comes up twice, before and after showing, with the same title and text each time.
TEST_F(CrashReporterTest, DialogAndShownReportCarryTheRecordedReport) {
  view_.choices = {Choice::kShow, Choice::kContinue};
  reporter_.Handle(Failure("shown"));
  const std::string file = test::ReadFile(log_.file());
  EXPECT_NE(file.find("message   : shown\n"), std::string::npos) << file;
  ASSERT_EQ(view_.dialogs.size(), 2u);
  for (const auto& [title, text] : view_.dialogs) {
    EXPECT_EQ(title, "QVRemoteServer");
    EXPECT_EQ(text, "An error occurred in the application.\n\nshown");
  }
  ASSERT_EQ(view_.reports.size(), 1u);
  EXPECT_EQ(view_.reports[0].first, "QVRemoteServer");
  EXPECT_EQ(view_.reports[0].second, file);
  EXPECT_NE(file.find("thread    : main thread (UI)\n"), std::string::npos);
}

// The second identical failure makes no view call and leaves the file unchanged; only a new
// message brings the dialog back.
TEST_F(CrashReporterTest, RepeatedExceptionIsNeitherShownNorWrittenAgain) {
  view_.choices = {Choice::kContinue};
  reporter_.Handle(Failure("same"));
  const std::string after_first = test::ReadFile(log_.file());
  view_.steps.clear();
  reporter_.Handle(Failure("same"));
  EXPECT_TRUE(view_.steps.empty());
  EXPECT_EQ(test::ReadFile(log_.file()), after_first);
  view_.choices = {Choice::kContinue};
  reporter_.Handle(Failure("different"));
  EXPECT_EQ(view_.steps, (std::vector<std::string>{"grab", "choose"}));
}

// The mail body is built from the sender and the report this failure appended. The report is
// always attached, and the picture only when it was asked for, grabbed and saved.
TEST_F(CrashReporterTest, SendWritesTheAttachmentsIntoTheOutboxAndHandsTheMailOn) {
  using Screen = ScriptedView::Screen;
  const struct {
    const char* what;
    bool attach_screenshot;
    Screen screen;
    bool with_picture;
  } cases[] = {
      {"with screenshot", true, Screen::kSaves, true},
      {"screenshot left out", false, Screen::kSaves, false},
      {"no screen to grab", true, Screen::kNone, false},
      {"picture not saved", true, Screen::kFailsToSave, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SenderDetails sender = kAnn;
    sender.attach_screenshot = c.attach_screenshot;
    view_.screen = c.screen;
    view_.mails.clear();
    view_.choices = {Choice::kSend, Choice::kContinue};
    view_.senders = {sender};
    const std::string before = test::ReadFile(log_.file());
    reporter_.Handle(Failure("mailed " + std::to_string(n++)));
    // Only the bytes this failure added to the log, which is this run's formatted report.
    const std::string report = test::ReadFile(log_.file()).substr(before.size());

    ASSERT_EQ(view_.mails.size(), 1u);
    const BugMail& mail = view_.mails[0];
    const BugMail expected = MakeBugMail(sender, report);
    EXPECT_EQ(mail.subject, "bug report");
    EXPECT_EQ(mail.body, expected.body);
    const auto outbox = dir_.path() / "reports" / "outbox";
    EXPECT_EQ(reporter_.OutboxFolder(), outbox);
    std::vector<std::filesystem::path> attachments{outbox / "bugreport.txt"};
    if (c.with_picture) attachments.push_back(outbox / "screenshot.png");
    EXPECT_EQ(mail.attachments, attachments);
    EXPECT_EQ(test::ReadFile(outbox / "bugreport.txt"), report);
    // Removed so that a later case without a picture starts from an outbox that has none.
    std::filesystem::remove(outbox / "screenshot.png");
  }
}

// With a file blocking the outbox path, no attachment can be written, yet the mail is still handed
// on with an empty attachment list and the report in its body.
TEST_F(CrashReporterTest, MailGoesOutEvenWhenTheOutboxCannotBeWritten) {
  // A plain file where the outbox folder belongs.
  std::filesystem::create_directories(dir_.path() / "reports");
  std::ofstream(dir_.path() / "reports" / "outbox") << "in the way";
  view_.choices = {Choice::kSend, Choice::kContinue};
  view_.senders = {kAnn};
  reporter_.Handle(Failure("nowhere to attach"));
  ASSERT_EQ(view_.mails.size(), 1u);
  EXPECT_TRUE(view_.mails[0].attachments.empty());
  EXPECT_NE(view_.mails[0].body.find("message   : nowhere to attach\n"), std::string::npos);
}

}  // namespace
}  // namespace qvr::crash
