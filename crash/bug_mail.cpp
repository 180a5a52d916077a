/*
 * Implements the mail side of a bug report: trimming and checking the sender's address, building
 * the mail body, writing the report attachment, and turning a mail into a percent-encoded mailto
 * link. TrimSpaces peels one white-space character at a time from each end, testing ASCII first
 * and then each multi-byte form in kWideSpaces. CanSend and Details both go through it, so the
 * send rule and the returned address agree. MakeBugMail fills only the subject and body; the
 * caller adds attachments once WriteReportAttachment succeeds.
 */
#include "crash/bug_mail.h"

#include <fstream>
#include <system_error>

namespace qvr::crash {

namespace {

// UTF-8 of the white space beyond ASCII: U+0085, the space separators U+00A0, U+1680,
// U+2000..U+200A, U+202F, U+205F, U+3000, and the line and paragraph separators U+2028, U+2029.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool AsciiSpace(char c) {
  // Tab through carriage return is the contiguous range '\t' '\n' '\v' '\f' '\r'.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the white space character `text` starts (or, `at_end`, ends) with; 0 if none.
std::size_t SpaceAt(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  // One ASCII byte is tested first; multi-byte spaces must match whole, so a lone lead byte such
  // as 0xC2 is not space.
  if (AsciiSpace(at_end ? text.back() : text.front())) return 1;
  for (std::string_view space : kWideSpaces) {
    if (at_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

// Example: " \xC2\xA0a@b\n" loses 1 and then 2 bytes at the front and 1 at the back, leaving
// "a@b". The result points into the caller's storage.
std::string_view TrimSpaces(std::string_view text) {
  while (const std::size_t n = SpaceAt(text, false)) text.remove_prefix(n);
  while (const std::size_t n = SpaceAt(text, true)) text.remove_suffix(n);
  return text;
}

bool SendAssistantModel::CanSend() const {
  return !TrimSpaces(details_.email).empty();
}

SenderDetails SendAssistantModel::Details() const {
  SenderDetails details = details_;
  // Copied into a new string, because the trimmed view points into details_.
  details.email = std::string(TrimSpaces(details_.email));
  return details;
}

BugMail MakeBugMail(const SenderDetails& details, std::string_view report) {
  BugMail mail;
  mail.subject = kMailSubject;
  mail.body.append(kMailGreeting).append("\n\n");
  mail.body.append(SendAssistantModel::kNameLabel).append(" ").append(details.name).append("\n");
  mail.body.append(SendAssistantModel::kEmailLabel).append(" ").append(details.email).append("\n");
  mail.body.append(SendAssistantModel::kDescriptionLabel).append("\n");
  mail.body.append(details.description).append("\n\n");
  mail.body.append(report);
  return mail;
}

std::filesystem::path OutboxFolder(const std::filesystem::path& report_file) {
  return report_file.parent_path() / "outbox";
}

std::optional<std::filesystem::path> WriteReportAttachment(const std::filesystem::path& folder,
                                                           std::string_view report) {
  std::error_code error;
  // The error_code form keeps a failure to make the folder from throwing; the stream then fails to
  // open, the flush below fails, and the result is nullopt.
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / kReportAttachment;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(report.data(), static_cast<std::streamsize>(report.size()));
  if (!out.flush()) return std::nullopt;
  return file;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      // High nibble, then low nibble: a blank (0x20) becomes "%20" and '&' (0x26) becomes "%26",
      // so the body cannot end the query early.
      encoded.push_back(kHex[byte >> 4]);
      encoded.push_back(kHex[byte & 0x0F]);
    }
  }
  return encoded;
}

std::string MailtoLink(const BugMail& mail) {
  return "mailto:?subject=" + PercentEncode(mail.subject) + "&body=" + PercentEncode(mail.body);
}

}  // namespace qvr::crash
