// The crash reporter's Qt dialogs: what the user sees of the reporter's flow (boxes, their
// titles, texts and buttons, the send assistant's widgets), the screenshot as an 8-bit PNG and
// the mailto link as Qt reads it. The flow's rules are tested without Qt in tests/crash.
#include "server/qt/crash_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

#include "crash/crash_reporter.h"
#include "qt_common/message_box.h"
#include "server/qt/send_assistant.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::server::qt {
namespace {

using crash::BugMail;
using crash::Choice;
using crash::SenderDetails;
using qt_common::MessageBox;

// Tests script MessageBox answers by this integer, so a choice's enum value must equal its
// button's place in the box.
int Index(Choice choice) {
  return static_cast<int>(choice);
}

// Goes through the narrow native string so QImage can open the saved screenshot by path.
QString PathText(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// Each test gets isolated user directories, a fresh log and dialogs whose close, restart and mail
// actions are only counted or collected; reporter_ is declared after log_ and dialogs_ because it
// is built from them.
class CrashDialogsTest : public testing::Test {
 protected:
  CrashDialogsTest()
      : dialogs_({.close = [this] { ++closes_; },
                  .restart = [this] { ++restarts_; },
                  .send_mail = [this](const BugMail& mail) { mails_.push_back(mail); },
                  .grab_screen = [] { return Screen(); }}) {
    // MessageBox keeps scripted answers and asked boxes in static state, so it is cleared before
    // each test and, after checking no scripted answer was left unused, again after it.
    MessageBox::Reset();
  }
  ~CrashDialogsTest() override {
    EXPECT_EQ(MessageBox::PendingAnswers(), 0u);
    MessageBox::Reset();
  }

  std::string FileContent() const { return test::ReadFile(log_.file()); }

  // A small picture with more colours than 8 bits can hold exactly.
  static QImage Screen() {
    // With x and y from 0 to 63, red and green run to 252 in steps of 4 and blue to 252 in steps
    // of 2, giving 4096 distinct colours, more than an 8-bit palette holds.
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
  CrashDialogs dialogs_;
  crash::CrashReporter reporter_{log_, dialogs_};
};

TEST_F(CrashDialogsTest, DialogShowsTitleTextAndTheFiveButtons) {
  // Only one answer is scripted; continue ends the flow after a single box.
  MessageBox::SetNextChoice(Index(Choice::kContinue));
  reporter_.Handle(Failure("Could not bind socket. Address and port are already in use."));
  ASSERT_EQ(MessageBox::AskedSoFar().size(), 1u);
  EXPECT_EQ(MessageBox::AskedSoFar()[0].title, "QVRemoteServer");
  EXPECT_EQ(MessageBox::AskedSoFar()[0].text,
            "An error occurred in the application.\n\n"
            "Could not bind socket. Address and port are already in use.");
  // Captions come from the reporter's own button list, and their order matters because a choice's
  // index is its place in it.
  QStringList captions;
  for (const auto& button : crash::DialogButtons()) {
    captions << QString::fromUtf8(button.caption.data(), button.caption.size());
  }
  EXPECT_EQ(captions, (QStringList{"send bug report", "show bug report", "continue application",
                                   "restart application", "close application"}));
  // The failure's message is also written into the log file, under a padded field name.
  EXPECT_NE(FileContent().find("message   : Could not bind socket."), std::string::npos);
}

TEST_F(CrashDialogsTest, ButtonIndexesLeadToContinueRestartOrClose) {
  const struct {
    int index;  // as the box answers: the button's place, -1 for a box closed otherwise
    int closes;
    int restarts;
  } cases[] = {
      {Index(Choice::kContinue), 0, 0},
      {Index(Choice::kRestart), 0, 1},
      {Index(Choice::kClose), 1, 0},
      {-1, 0, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Counters are reset per case because the fixture keeps them across the loop.
    closes_ = restarts_ = 0;
    MessageBox::SetNextChoice(c.index);
    reporter_.Handle(Failure(("failure " + std::to_string(n++)).c_str()));
    EXPECT_EQ(closes_, c.closes) << c.index;
    EXPECT_EQ(restarts_, c.restarts) << c.index;
  }
}

TEST_F(CrashDialogsTest, ShowBugReportShowsTheReportThenAsksAgain) {
  MessageBox::SetNextChoice(Index(Choice::kShow));
  MessageBox::SetNextAnswer(QMessageBox::Ok);
  MessageBox::SetNextChoice(Index(Choice::kContinue));
  reporter_.Handle(Failure("shown"));
  // Three boxes are asked: the first choice, the report answered with Ok, then the choice again.
  ASSERT_EQ(MessageBox::AskedSoFar().size(), 3u);
  // The report box must show the log file's content exactly.
  EXPECT_EQ(MessageBox::AskedSoFar()[1].text.toStdString(), FileContent());
  EXPECT_EQ(MessageBox::AskedSoFar()[2].title, "QVRemoteServer");
}

TEST_F(CrashDialogsTest, SendHandsTheMailWithReportAndScreenshotToTheMailProgram) {
  MessageBox::SetNextChoice(Index(Choice::kSend));
  // The details are name, email, situation and whether to attach the screenshot.
  SendAssistant::SetNextAnswer(SenderDetails{"Ann", "ann@example.org", "pressed Send", true});
  MessageBox::SetNextChoice(Index(Choice::kContinue));
  reporter_.Handle(Failure("mailed"));
  ASSERT_EQ(mails_.size(), 1u);
  const BugMail& mail = mails_[0];
  const QString body = QString::fromStdString(mail.body);
  EXPECT_EQ(mail.subject, "bug report");
  EXPECT_TRUE(body.startsWith("please find the bug report attached\n")) << mail.body;
  EXPECT_TRUE(body.contains("your name: Ann\n"));
  EXPECT_TRUE(body.contains("your email: ann@example.org\n"));
  EXPECT_TRUE(body.contains("pressed Send"));
  // The body starts with the fixed line, carries the sender's details and ends with the whole
  // report text.
  EXPECT_TRUE(body.endsWith(QString::fromStdString(FileContent())));
  const auto outbox = reporter_.OutboxFolder();
  // Both files are written into the reporter's outbox and listed report first, screenshot second.
  ASSERT_EQ(mail.attachments, (std::vector<std::filesystem::path>{outbox / "bugreport.txt",
                                                                  outbox / "screenshot.png"}));
  EXPECT_EQ(test::ReadFile(outbox / "bugreport.txt"), FileContent());
  QImage shot(PathText(mail.attachments[1]));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(64, 64));
  // The PNG must reload as a 64 by 64 indexed 8-bit image, so Screen's 4096 colours were reduced
  // to a palette.
  EXPECT_EQ(shot.format(), QImage::Format_Indexed8);
}

TEST_F(CrashDialogsTest, ScreenshotCanBeLeftOut) {
  MessageBox::SetNextChoice(Index(Choice::kSend));
  // The last field false leaves the screenshot out, so only the report is attached.
  SendAssistant::SetNextAnswer(SenderDetails{"", "ann@example.org", "", false});
  MessageBox::SetNextChoice(Index(Choice::kContinue));
  reporter_.Handle(Failure("without picture"));
  ASSERT_EQ(mails_.size(), 1u);
  ASSERT_EQ(mails_[0].attachments.size(), 1u);
  EXPECT_EQ(mails_[0].attachments[0].filename(), "bugreport.txt");
}

TEST_F(CrashDialogsTest, ScreenThatCannotBeGrabbedIsNotAttached) {
  // A grab that returns a null QImage means no screenshot is attached even though the sender asked
  // for one; close and restart stay empty since this flow ends with continue.
  CrashDialogs no_screen({.close = {},
                          .restart = {},
                          .send_mail = [this](const BugMail& mail) { mails_.push_back(mail); },
                          .grab_screen = [] { return QImage(); }});
  crash::CrashReporter reporter(log_, no_screen);
  MessageBox::SetNextChoice(Index(Choice::kSend));
  SendAssistant::SetNextAnswer(SenderDetails{"", "ann@example.org", "", true});
  MessageBox::SetNextChoice(Index(Choice::kContinue));
  reporter.Handle(Failure("no screen"));
  ASSERT_EQ(mails_.size(), 1u);
  ASSERT_EQ(mails_[0].attachments.size(), 1u);
  EXPECT_EQ(mails_[0].attachments[0].filename(), "bugreport.txt");
}

TEST(CrashReporterMailTest, MailtoLinkHasSubjectAndBodyAndNoRecipient) {
  // StrictMode makes a wrongly encoded link fail isValid instead of being repaired, so the link's
  // own escaping of the newline, the ampersand and the non-ASCII UTF-8 bytes is checked.
  const QUrl url = QUrl::fromEncoded(
      QByteArray::fromStdString(crash::MailtoLink(
          {"bug report", "please find the bug report attached\n& more \xC3\xBC", {}})),
      QUrl::StrictMode);
  ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
  EXPECT_EQ(url.scheme(), "mailto");
  // An empty path means the link names no recipient.
  EXPECT_TRUE(url.path().isEmpty());
  const QUrlQuery query(url);
  // Values are read fully decoded; the ampersand inside the body must have been escaped for the
  // body to stay one query item.
  EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "bug report");
  EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
            QString::fromUtf8("please find the bug report attached\n& more \xC3\xBC"));
}

TEST(SendAssistantTest, AsksForNameEmailAndSituationAndRequiresTheEmail) {
  SendAssistant assistant;
  QStringList labels;
  for (auto* label : assistant.findChildren<QLabel*>()) labels << label->text();
  // The labels' texts must match in the order findChildren yields them.
  EXPECT_EQ(labels,
            (QStringList{"your name:", "your email:", "in which situation did the error occur?"}));
  EXPECT_EQ(assistant.windowTitle(), "send bug report");
  EXPECT_EQ(assistant.SendButton()->text(), "send");
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
  assistant.NameEdit()->setText("Ann");
  // Send stays disabled until the email holds more than blanks; a name alone does not enable it.
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
  assistant.EmailEdit()->setText("   ");
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
  assistant.EmailEdit()->setText(" ann@example.org ");
  EXPECT_TRUE(assistant.SendButton()->isEnabled());
  assistant.DescriptionEdit()->setPlainText("at start");
  const SenderDetails details = assistant.Details();
  // Details returns the texts as entered apart from the email, whose surrounding blanks are
  // trimmed.
  EXPECT_EQ(details.name, "Ann");
  EXPECT_EQ(details.email, "ann@example.org");
  EXPECT_EQ(details.description, "at start");
  // The screenshot box starts checked, so a sender attaches the picture unless they untick it.
  EXPECT_TRUE(details.attach_screenshot);
  EXPECT_TRUE(assistant.ScreenshotCheck()->isChecked());
  assistant.ScreenshotCheck()->setChecked(false);
  EXPECT_FALSE(assistant.Details().attach_screenshot);
  assistant.EmailEdit()->clear();
  // Clearing the email disables Send again, so the button follows every edit of the email.
  EXPECT_FALSE(assistant.SendButton()->isEnabled());
}

}  // namespace
}  // namespace qvr::server::qt
