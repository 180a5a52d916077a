/*
 * Tests the crash reporter's dialog, its answers and its bug mail, and the form that collects the
 * sender's details. The fixture builds the reporter on a bug report log with callbacks that only
 * count closes and restarts, record mails and return a fixed picture as the screen. Each test
 * queues the dialogs' answers before calling Handle, and each queued answer is used by the next
 * dialog asked, in order. The fixture's destructor then checks that every queued answer was used.
 */
#include "server/qt/crash_reporter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <stdexcept>

#include "qt_common/message_box.h"
#include "server/qt/send_assistant.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::server::qt {
namespace {

using qt_common::MessageBox;

// The reporter is built last of the fields, so the log, counters and mail list it reaches through
// its callbacks already exist.
class CrashReporterTest : public testing::Test {
 protected:
  CrashReporterTest()
      : reporter_(log_, {.close = [this] { ++closes_; },
                         .restart = [this] { ++restarts_; },
                         .send_mail = [this](const BugMail& mail) { mails_.push_back(mail); },
                         .grab_screen = [] { return Screen(); }}) {
    // MessageBox is called through the class, so its queued answers and recorded dialogs outlive a
    // test; resetting here keeps one test's leftovers from answering the next test's dialogs.
    MessageBox::Reset();
  }
  ~CrashReporterTest() override {
    // A leftover answer means the test expected a dialog that never opened, such as a second
    // prompt after Show or Send.
    EXPECT_EQ(MessageBox::PendingAnswers(), 0u);
    MessageBox::Reset();
  }

  std::string FileContent() const { return test::ReadFile(log_.file()); }

  // A small picture with more colours than 8 bits can hold exactly.
  static QImage Screen() {
    // Each of the 64 × 64 = 4096 pixels gets its own colour, since x and y can be read back from
    // the red and green values; a 256-entry palette cannot hold them all, so the PNG the send test
    // reads back has to have been reduced.
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    }
    return image;
  }

  static std::exception_ptr Failure(const char* message) {
    return std::make_exception_ptr(std::runtime_error(message));
  }

  test::IsolatedUserDirs dirs_;
  crash::BugReportLog log_;
  int closes_ = 0;
  int restarts_ = 0;
  std::vector<BugMail> mails_;
  CrashReporter reporter_;
};

TEST_F(CrashReporterTest, DialogShowsTitleTextAndTheFiveButtons) {
  MessageBox::SetNextChoice(CrashReporter::kContinue);
  reporter_.Handle(Failure("Could not bind socket. Address and port are already in use."));
  ASSERT_EQ(MessageBox::AskedSoFar().size(), 1u);
  EXPECT_EQ(MessageBox::AskedSoFar()[0].title, "QVRemoteServer");
  EXPECT_EQ(MessageBox::AskedSoFar()[0].text,
            "An error occurred in the application.\n\n"
            "Could not bind socket. Address and port are already in use.");
  EXPECT_EQ(CrashReporter::Buttons(),
            (QStringList{"send bug report", "show bug report", "continue application",
                         "restart application", "close application"}));
  // The report is written to the log file as well as shown, with the exception's text on its
  // message line.
  EXPECT_NE(FileContent().find("message   : Could not bind socket."), std::string::npos);
}

TEST_F(CrashReporterTest, ButtonsLeadToContinueRestartOrClose) {
  const struct {
    CrashReporter::Choice choice;
    int closes;
    int restarts;
  } cases[] = {
      {CrashReporter::kContinue, 0, 0},
      {CrashReporter::kRestart, 0, 1},
      {CrashReporter::kClose, 1, 0},
  };
  // The failures differ ("failure 0", "failure 1", …) because the reporter skips an exception
  // whose text repeats the last one, and a skipped dialog would leave the queued choice unused.
  int n = 0;
  for (const auto& c : cases) {
    // Reset for each case so that only that case's choice is counted.
    closes_ = restarts_ = 0;
    MessageBox::SetNextChoice(c.choice);
    reporter_.Handle(Failure(("failure " + std::to_string(n++)).c_str()));
    EXPECT_EQ(closes_, c.closes) << c.choice;
    EXPECT_EQ(restarts_, c.restarts) << c.choice;
  }
}

TEST_F(CrashReporterTest, RepeatedExceptionIsNeitherShownNorWrittenAgain) {
  MessageBox::SetNextChoice(CrashReporter::kContinue);
  reporter_.Handle(Failure("same"));
  // Taken after the first report so the test can show that the repeat appended nothing to the
  // file.
  const std::string after_first = FileContent();
  reporter_.Handle(Failure("same"));
  EXPECT_EQ(MessageBox::AskedSoFar().size(), 1u);
  EXPECT_EQ(FileContent(), after_first);
  // A new text opens a new dialog, which needs its own answer.
  MessageBox::SetNextChoice(CrashReporter::kContinue);
  reporter_.Handle(Failure("different"));
  EXPECT_EQ(MessageBox::AskedSoFar().size(), 2u);
}

TEST_F(CrashReporterTest, ShowBugReportShowsTheReportThenAsksAgain) {
  MessageBox::SetNextChoice(CrashReporter::kShow);
  MessageBox::SetNextAnswer(QMessageBox::Ok);
  MessageBox::SetNextChoice(CrashReporter::kContinue);
  reporter_.Handle(Failure("shown"));
  ASSERT_EQ(MessageBox::AskedSoFar().size(), 3u);
  // Show opens a second box holding the report file's exact text; the third box is the main dialog
  // again, answered by the queued Continue.
  EXPECT_EQ(MessageBox::AskedSoFar()[1].text.toStdString(), FileContent());
  EXPECT_EQ(MessageBox::AskedSoFar()[2].title, "QVRemoteServer");
}

TEST_F(CrashReporterTest, SendHandsTheMailWithReportAndScreenshotToTheMailProgram) {
  MessageBox::SetNextChoice(CrashReporter::kSend);
  // The assistant's answer stands in for the user filling in the form: name, email, situation and
  // the screenshot box ticked.
  SendAssistant::SetNextAnswer(SenderDetails{"Ann", "ann@example.org", "pressed Send", true});
  MessageBox::SetNextChoice(CrashReporter::kContinue);
  reporter_.Handle(Failure("mailed"));
  ASSERT_EQ(mails_.size(), 1u);
  const BugMail& mail = mails_[0];
  EXPECT_EQ(mail.subject, "bug report");
  EXPECT_TRUE(mail.body.startsWith("please find the bug report attached\n"))
      << mail.body.toStdString();
  EXPECT_TRUE(mail.body.contains("your name: Ann\n"));
  EXPECT_TRUE(mail.body.contains("your email: ann@example.org\n"));
  EXPECT_TRUE(mail.body.contains("pressed Send"));
  // The report is appended after the sender's details, so the body ends with the file's text.
  EXPECT_TRUE(mail.body.endsWith(QString::fromStdString(FileContent())));
  const auto outbox = reporter_.OutboxFolder();
  // The attachments are copies in the reporter's outbox folder, with the report first and the
  // screenshot second.
  ASSERT_EQ(mail.attachments,
            (QStringList{QString::fromStdString((outbox / "bugreport.txt").string()),
                         QString::fromStdString((outbox / "screenshot.png").string())}));
  EXPECT_EQ(test::ReadFile(outbox / "bugreport.txt"), FileContent());
  QImage shot(mail.attachments[1]);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(64, 64));
  // The 4096-colour screen comes back as an 8-bit indexed image of the same size.
  EXPECT_EQ(shot.format(), QImage::Format_Indexed8);
}

TEST_F(CrashReporterTest, ScreenshotCanBeLeftOut) {
  MessageBox::SetNextChoice(CrashReporter::kSend);
  // With the screenshot box cleared, the report is the only attachment.
  SendAssistant::SetNextAnswer(SenderDetails{"", "ann@example.org", "", false});
  MessageBox::SetNextChoice(CrashReporter::kContinue);
  reporter_.Handle(Failure("without picture"));
  ASSERT_EQ(mails_.size(), 1u);
  ASSERT_EQ(mails_[0].attachments.size(), 1);
  EXPECT_TRUE(mails_[0].attachments[0].endsWith("/bugreport.txt"));
}

// The ampersand in the body must be percent-encoded; otherwise it would split the query. Decoding
// fully gives back the exact text. An empty path means the mail program gets no recipient.
TEST(CrashReporterMailTest, MailtoLinkHasSubjectAndBodyAndNoRecipient) {
  const QUrl url =
      CrashReporter::MailUrl({"bug report", "please find the bug report attached\n& more", {}});
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_TRUE(url.path().isEmpty());
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "bug report");
  EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
            "please find the bug report attached\n& more");
}

TEST_F(CrashReporterTest, CancelledSendSendsNothing) {
  MessageBox::SetNextChoice(CrashReporter::kSend);
  // No answer from the assistant counts as a cancelled send. The reporter then asks again, and the
  // queued Close ends the run.
  SendAssistant::SetNextAnswer(std::nullopt);
  MessageBox::SetNextChoice(CrashReporter::kClose);
  reporter_.Handle(Failure("not mailed"));
  EXPECT_TRUE(mails_.empty());
  EXPECT_EQ(closes_, 1);
}

// The send button stays disabled until the email field holds something other than blanks; a name
// alone or "   " is not enough. The screenshot box starts ticked.
TEST(SendAssistantTest, AsksForNameEmailAndSituationAndRequiresTheEmail) {
  SendAssistant assistant;
  QStringList labels;
  for (auto* label : assistant.findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels,
            (QStringList{"your name:", "your email:", "in which situation did the error occur?"}));
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
  assistant.NameEdit()->setText("Ann");
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
  assistant.EmailEdit()->setText("   ");
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
  assistant.EmailEdit()->setText("ann@example.org");
  EXPECT_TRUE(assistant.SendButton()->isEnabled());
  assistant.DescriptionEdit()->setPlainText("at start");
  const SenderDetails details = assistant.Details();
  EXPECT_EQ(details.name, "Ann");
  EXPECT_EQ(details.email, "ann@example.org");
  EXPECT_EQ(details.description, "at start");
  EXPECT_TRUE(details.attach_screenshot);
  assistant.ScreenshotCheck()->setChecked(false);
  EXPECT_FALSE(assistant.Details().attach_screenshot);
}

}  // namespace
}  // namespace qvr::server::qt
