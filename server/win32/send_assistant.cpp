#include "server/win32/send_assistant.h"

#include <string>

#include "server/win32/resource_ids.h"
#include "win32_common/text.h"

namespace qvr::server::win32 {

namespace {

// A multi-line edit gives line ends as CR LF; the mail holds LF, as the report does.
std::string Utf8Lines(const std::wstring& text) {
  std::wstring lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    lines += text[i];
  }
  return win32_common::WideToUtf8(lines);
}

}  // namespace

SendAssistant::SendAssistant() : Dialog(IDD_SEND_ASSISTANT, nullptr) {
  SendMessageW(Item(IDC_cbScreenshot), BM_SETCHECK,
               model_.Details().attach_screenshot ? BST_CHECKED : BST_UNCHECKED, 0);
  UpdateSendButton();
}

std::optional<crash::SenderDetails> SendAssistant::Ask() {
  if (Run() != IDOK) return std::nullopt;
  return model_.Details();
}

bool SendAssistant::OnCommand(int id, int notification) {
  switch (id) {
    case IDC_edName:
    case IDC_edEmail:
    case IDC_edDescription:
      if (notification != EN_CHANGE) return false;
      TakeText(id);
      return true;
    case IDC_cbScreenshot:
      if (notification != BN_CLICKED) return false;
      model_.SetAttachScreenshot(SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED);
      return true;
    case IDOK:
      // A multi-line edit reports no change for text set from outside (WM_SETTEXT, as
      // automation does): every field is taken once more before the model decides. Enter
      // reaches here even while "send" is greyed.
      for (int field : {IDC_edName, IDC_edEmail, IDC_edDescription}) TakeText(field);
      if (!model_.CanSend()) return true;
      return Dialog::OnCommand(id, notification);
    default:
      return Dialog::OnCommand(id, notification);
  }
}

void SendAssistant::TakeText(int id) {
  std::string text = Utf8Lines(win32_common::WindowText(Item(id)));
  if (id == IDC_edName) model_.SetName(std::move(text));
  if (id == IDC_edEmail) model_.SetEmail(std::move(text));
  if (id == IDC_edDescription) model_.SetDescription(std::move(text));
  UpdateSendButton();
}

void SendAssistant::UpdateSendButton() {
  EnableWindow(Item(IDOK), model_.CanSend() ? TRUE : FALSE);
}

}  // namespace qvr::server::win32
