// The crash reporter's send assistant on Win32: a dialog from the template IDD_SEND_ASSISTANT
// with the user's name, e-mail address and a description of the situation, and whether the
// screenshot goes along. What it asks and when "send" is enabled are SendAssistantModel's.
#pragma once

#include <optional>

#include "crash/bug_mail.h"
#include "win32_common/dialog.h"

namespace qvr::server::win32 {

class SendAssistant final : public win32_common::Dialog {
 public:
  // Made hidden, with nothing filled in.
  SendAssistant();

  // Runs the dialog until "send" or "Cancel" (Escape, the close box); what was filled in,
  // or nothing when the user cancelled.
  std::optional<crash::SenderDetails> Ask();

 protected:
  bool OnCommand(int id, int notification) override;

 private:
  void TakeText(int id);
  void UpdateSendButton();

  crash::SendAssistantModel model_;
};

}  // namespace qvr::server::win32
