// Sending a bug report without any GUI: the send assistant's rule, the mail's text, the
// report attachment and the mailto link.
#include "crash/bug_mail.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::crash {
namespace {

using namespace std::string_literals;

// Fixes the assistant's captions and its starting state: all text fields empty, screenshot
// attached, and Send not allowed because no email is set yet.
TEST(SendAssistantModelTest, AsksForNameEmailSituationAndScreenshot) {
  EXPECT_EQ(SendAssistantModel::kTitle, "send bug report");
  EXPECT_EQ(SendAssistantModel::kNameLabel, "your name:");
  EXPECT_EQ(SendAssistantModel::kEmailLabel, "your email:");
  EXPECT_EQ(SendAssistantModel::kDescriptionLabel, "in which situation did the error occur?");
  EXPECT_EQ(SendAssistantModel::kSendCaption, "send");
  SendAssistantModel model;
  EXPECT_EQ(model.Details(), (SenderDetails{"", "", "", true}));
  EXPECT_FALSE(model.CanSend());
}

// CanSend and the kept email both depend on the address after leading and trailing whitespace is
// removed. Whitespace here includes the Unicode blanks named in the rows, not just ASCII, while a
// letter beyond ASCII counts as text.
TEST(SendAssistantModelTest, SendNeedsAnEmailAddressBeyondBlanks) {
  const struct {
    std::string email;
    bool can_send;
    std::string kept;
  } cases[] = {
      {"", false, ""},
      {"   ", false, ""},
      {"\t\r\n\v\f", false, ""},
      {"\xC2\xA0", false, ""},                  // no-break space
      {"\xE3\x80\x80\xE2\x80\xA8", false, ""},  // ideographic space, line separator
      {"a", true, "a"},
      {" ann@example.org ", true, "ann@example.org"},
      {"\xE2\x80\x83x\xC2\xA0", true, "x"},      // em space around
      {"ann @ example", true, "ann @ example"},  // blanks inside stay
      {"\xC3\xA4", true, "\xC3\xA4"},            // a letter beyond ASCII is no blank
  };
  // A fresh model for each row, with a padded name and description, so every row also checks that
  // trimming touches the email alone.
  for (const auto& c : cases) {
    SendAssistantModel model;
    model.SetName(" Ann ");
    model.SetDescription(" at start\n");
    model.SetEmail(c.email);
    EXPECT_EQ(model.CanSend(), c.can_send) << c.email;
    const SenderDetails details = model.Details();
    EXPECT_EQ(details.email, c.kept) << c.email;
    // Only the address loses its blanks.
    EXPECT_EQ(details.name, " Ann ");
    EXPECT_EQ(details.description, " at start\n");
  }
}

TEST(SendAssistantModelTest, ScreenshotGoesAlongUnlessLeftOut) {
  SendAssistantModel model;
  EXPECT_TRUE(model.Details().attach_screenshot);
  model.SetAttachScreenshot(false);
  EXPECT_FALSE(model.Details().attach_screenshot);
  model.SetAttachScreenshot(true);
  EXPECT_TRUE(model.Details().attach_screenshot);
}

// Body order: greeting, blank line, the name and email lines, the situation question and its
// answer, blank line, then the report verbatim. With attach_screenshot false the attachment list
// stays empty.
TEST(BugMailTest, BodyHasGreetingSenderSituationAndReport) {
  const BugMail mail =
      MakeBugMail({"Ann", "ann@example.org", "pressed Send", false}, "==== bug report ====\nx\n");
  EXPECT_EQ(mail.subject, "bug report");
  EXPECT_EQ(mail.body,
            "please find the bug report attached\n\n"
            "your name: Ann\n"
            "your email: ann@example.org\n"
            "in which situation did the error occur?\n"
            "pressed Send\n\n"
            "==== bug report ====\nx\n");
  EXPECT_TRUE(mail.attachments.empty());
}

// The outbox is a folder named outbox beside the report file. The attachment keeps the report's
// bytes exactly, including CR LF, 0xFF and an embedded NUL, which the s suffix keeps in the
// string.
TEST(BugMailTest, ReportAttachmentIsWrittenIntoTheOutboxBesideTheReportFile) {
  test::TempDir dir;
  const auto outbox = OutboxFolder(dir.path() / "Remote Server" / "bugreport.txt");
  EXPECT_EQ(outbox, dir.path() / "Remote Server" / "outbox");
  const std::string report = "line\r\nbytes \xFF\x00 end"s;
  const auto file = WriteReportAttachment(outbox, report);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, outbox / "bugreport.txt");
  EXPECT_EQ(test::ReadFile(*file), report);
  // A second report replaces the first.
  ASSERT_TRUE(WriteReportAttachment(outbox, "second"));
  EXPECT_EQ(test::ReadFile(*file), "second");
}

// A plain file where the folder belongs makes the write fail, which is reported as nullopt rather
// than by an exception.
TEST(BugMailTest, ReportAttachmentThatCannotBeWrittenIsNone) {
  test::TempDir dir;
  std::ofstream(dir.path() / "outbox") << "a file, not a folder";
  EXPECT_EQ(WriteReportAttachment(dir.path() / "outbox", "report"), std::nullopt);
}

// Only ASCII letters, digits and - . _ ~ pass through unchanged. Every other byte becomes % and
// two uppercase hex digits, including space, reserved marks, controls and each byte of a
// multi-byte UTF-8 character.
TEST(BugMailTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"bug report", "bug%20report"},
      {"a&b=c?d#e/f+g%h", "a%26b%3Dc%3Fd%23e%2Ff%2Bg%25h"},
      {"line\nnext\r\n", "line%0Anext%0D%0A"},
      {"Gr\xC3\xBC\xC3\x9F", "Gr%C3%BC%C3%9F"},
      {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.text), c.encoded) << c.text;
}

// The link has an empty recipient and percent-encodes the subject and body, and the attachment
// list does not appear in it.
TEST(BugMailTest, MailtoLinkHasSubjectAndBodyAndNoRecipient) {
  const BugMail mail{"bug report", "please find the bug report attached\n& more", {"x.txt"}};
  EXPECT_EQ(MailtoLink(mail),
            "mailto:?subject=bug%20report"
            "&body=please%20find%20the%20bug%20report%20attached%0A%26%20more");
}

}  // namespace
}  // namespace qvr::crash
