/*
 * Explains on Windows why a slot could not be owned by trying to make the same mailslot again and
 * turning the system's error into words.
 */
#include "ipc/slot_diagnosis.h"

#include "base/codepage.h"
#include "base/windows_api.h"
#include "ipc/slot_channel.h"

namespace qvr::ipc {

namespace {

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "system error " + std::to_string(error);
  // FormatMessageW allocated the text, so it is freed with LocalFree; trailing line breaks and
  // dots are then cut so the message reads well after "cannot own <name>: ".
  const std::wstring wide(text, length);
  LocalFree(text);
  std::string message = base::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace

std::string OwnershipProblem(std::u16string_view name) {
  const std::u16string path = SlotPath(name);
  const std::wstring wide(path.begin(), path.end());
  const HANDLE slot = CreateMailslotW(wide.c_str(), kSlotMaxMessage, 0, nullptr);
  if (slot != INVALID_HANDLE_VALUE) {
    CloseHandle(slot);  // free again: whatever stood in the way is gone
    return "it could not be made";
  }
  const DWORD error = GetLastError();
  // The name is taken by a mailslot that another handle still holds open; any other error is
  // described by the system's own text.
  if (error == ERROR_ALREADY_EXISTS) return "another program owns it (another copy running?)";
  return SystemMessage(error);
}

}  // namespace qvr::ipc
