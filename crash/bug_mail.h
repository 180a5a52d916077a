// Sending a bug report, free of any GUI: the send assistant's fields and when it lets the
// user send, the mail with its subject, body and attachments, and the mailto link for mail
// programs that take no attachments. Texts are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::crash {

// What the send assistant asks for before a report goes out.
struct SenderDetails {
  std::string name;
  std::string email;  // without blanks around it
  std::string description;
  bool attach_screenshot = true;
  bool operator==(const SenderDetails&) const = default;
};

// The send assistant without its widgets: captions, object names, and the one rule that the
// e-mail address is required.
class SendAssistantModel {
 public:
  static constexpr std::string_view kTitle = "send bug report";
  static constexpr std::string_view kNameLabel = "your name:";
  static constexpr std::string_view kEmailLabel = "your email:";
  static constexpr std::string_view kDescriptionLabel = "in which situation did the error occur?";
  static constexpr std::string_view kScreenshotCaption = "attach screenshot";
  static constexpr std::string_view kSendCaption = "send";
  static constexpr std::string_view kCancelCaption = "Cancel";
  static constexpr std::string_view kNameObjectName = "edName";
  static constexpr std::string_view kEmailObjectName = "edEmail";
  static constexpr std::string_view kDescriptionObjectName = "edDescription";
  static constexpr std::string_view kScreenshotObjectName = "cbScreenshot";

  void SetName(std::string name) { details_.name = std::move(name); }
  void SetEmail(std::string email) { details_.email = std::move(email); }
  void SetDescription(std::string text) { details_.description = std::move(text); }
  void SetAttachScreenshot(bool attach) { details_.attach_screenshot = attach; }

  // Send is enabled only while the e-mail address holds more than blanks.
  bool CanSend() const;
  // What was filled in, the e-mail address without the blanks around it. The screenshot is
  // attached unless the user leaves it out.
  SenderDetails Details() const;

 private:
  SenderDetails details_;
};

// `text` without the white space at either end, as Unicode counts it (the ASCII controls
// tab to carriage return, and the space separators).
std::string_view TrimSpaces(std::string_view text);

inline constexpr std::string_view kMailSubject = "bug report";
inline constexpr std::string_view kMailGreeting = "please find the bug report attached";
inline constexpr std::string_view kReportAttachment = "bugreport.txt";
inline constexpr std::string_view kScreenshotAttachment = "screenshot.png";

// A bug report on its way to the user's mail program; no recipient is preset.
struct BugMail {
  std::string subject;
  std::string body;
  std::vector<std::filesystem::path> attachments;  // report first, then the screenshot
};

// The mail without attachments: the subject, and a body of the greeting, the sender's
// details and the report. The body carries the report so that a mail program that cannot
// attach files still gets it.
BugMail MakeBugMail(const SenderDetails& details, std::string_view report);

// Where the files to attach are written: "outbox" beside the report file.
std::filesystem::path OutboxFolder(const std::filesystem::path& report_file);
// Writes `report` as kReportAttachment into `folder`, made when missing; its path, or nothing
// when it cannot be written.
std::optional<std::filesystem::path> WriteReportAttachment(const std::filesystem::path& folder,
                                                           std::string_view report);

// Every byte but letters, digits and "-._~" as %XX (upper-case hex), as a URL's query wants.
std::string PercentEncode(std::string_view text);
// "mailto:?subject=...&body=...": no recipient, no attachments.
std::string MailtoLink(const BugMail& mail);

}  // namespace qvr::crash
