#include "server/win32/crash_dialogs.h"

#include <string>
#include <utility>
#include <vector>

#include "server/win32/mail_program.h"
#include "server/win32/resource_ids.h"
#include "server/win32/screenshot.h"
#include "server/win32/send_assistant.h"
#include "win32_common/dialog.h"
#include "win32_common/modal_box.h"
#include "win32_common/text.h"

namespace qvr::server::win32 {

namespace {

using win32_common::Utf8ToWide;

// An edit control shows a line break only as CR LF.
std::wstring WindowsLines(std::string_view utf8) {
  std::wstring lines;
  for (const wchar_t c : Utf8ToWide(utf8)) {
    if (c == L'\n' && (lines.empty() || lines.back() != L'\r')) lines += L'\r';
    lines += c;
  }
  return lines;
}

class ReportBox final : public win32_common::Dialog {
 public:
  ReportBox(std::string_view title, std::string_view report)
      : Dialog(IDD_REPORT, nullptr), title_(Utf8ToWide(title)), report_(WindowsLines(report)) {}

 protected:
  void OnOpen() override {
    SetWindowTextW(hwnd(), title_.c_str());
    SetWindowTextW(Item(IDC_REPORT_TEXT), report_.c_str());
  }
  // The report is to be read from its start, not selected as a whole.
  HWND FocusOnOpen() const override { return Item(IDOK); }

 private:
  std::wstring title_;
  std::wstring report_;
};

}  // namespace

CrashDialogs::CrashDialogs(Actions actions) : actions_(std::move(actions)) {
  if (!actions_.send_mail) {
    actions_.send_mail = [](const crash::BugMail& mail) { SendWithMailProgram(mail); };
  }
  if (!actions_.grab_screen) {
    actions_.grab_screen = []() -> std::unique_ptr<crash::Screenshot> {
      return ScreenPicture::GrabWholeScreen();
    };
  }
}

std::optional<crash::Choice> CrashDialogs::Choose(std::string_view title, std::string_view text,
                                                  std::span<const crash::ChoiceButton> buttons) {
  std::vector<std::wstring> captions;
  for (const crash::ChoiceButton& button : buttons) captions.push_back(Utf8ToWide(button.caption));
  const int index = win32_common::ModalBox::Choose(nullptr, win32_common::BoxIcon::kError,
                                                   Utf8ToWide(title), Utf8ToWide(text), captions);
  if (index < 0 || static_cast<std::size_t>(index) >= buttons.size()) return std::nullopt;
  return buttons[static_cast<std::size_t>(index)].choice;
}

void CrashDialogs::ShowReport(std::string_view title, std::string_view report) {
  ReportBox box(title, report);
  box.Run();
}

std::optional<crash::SenderDetails> CrashDialogs::AskSenderDetails() {
  SendAssistant assistant;
  return assistant.Ask();
}

std::unique_ptr<crash::Screenshot> CrashDialogs::GrabScreen() {
  return actions_.grab_screen();
}

void CrashDialogs::SendMail(const crash::BugMail& mail) {
  actions_.send_mail(mail);
}

void CrashDialogs::RestartProgram() {
  if (actions_.restart) actions_.restart();
}

void CrashDialogs::CloseProgram() {
  if (actions_.close) actions_.close();
}

}  // namespace qvr::server::win32
