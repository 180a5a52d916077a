#include "server/win32/mail_program.h"

#include <vector>

#include "win32_common/text.h"

#include <shellapi.h>

namespace qvr::server::win32 {

namespace {

using win32_common::Utf8ToWide;

// MAPI's flags (mapi.h).
constexpr ULONG kMapiLogonUi = 0x00000001;
constexpr ULONG kMapiDialog = 0x00000008;

std::wstring DefaultMailClient(HKEY root) {
  wchar_t name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueW(root, L"Software\\Clients\\Mail", nullptr, RRF_RT_REG_SZ, nullptr, name,
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  return name;
}

void OpenWithShell(const std::wstring& link) {
  ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

ULONG SendThroughMapi(MapiSendMailW send, const crash::BugMail& mail, HWND owner) {
  std::wstring subject = Utf8ToWide(mail.subject);
  // Mail programs expect Windows line ends in the text.
  std::wstring body;
  for (const wchar_t c : Utf8ToWide(mail.body)) {
    if (c == L'\n') body += L'\r';
    body += c;
  }
  std::vector<std::wstring> paths;
  std::vector<std::wstring> names;
  for (const auto& file : mail.attachments) {
    paths.push_back(file.wstring());
    names.push_back(file.filename().wstring());
  }
  std::vector<WideMapiFile> files(paths.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i] = {0, 0, static_cast<ULONG>(-1), paths[i].data(), names[i].data(), nullptr};
  }
  WideMapiMessage message{};
  message.subject = subject.data();
  message.note_text = body.data();
  message.file_count = static_cast<ULONG>(files.size());
  message.files = files.empty() ? nullptr : files.data();
  return send(0, reinterpret_cast<ULONG_PTR>(owner), &message, kMapiDialog | kMapiLogonUi, 0);
}

MapiSendMailW RegisteredMapi() {
  if (DefaultMailClient(HKEY_CURRENT_USER).empty() &&
      DefaultMailClient(HKEY_LOCAL_MACHINE).empty()) {
    return nullptr;
  }
  // Loaded once and kept: the mail program may still use it after the call returns.
  static const HMODULE mapi = LoadLibraryW(L"MAPI32.DLL");
  if (mapi == nullptr) return nullptr;
  // Through a generic function pointer type, which any function pointer converts to.
  return reinterpret_cast<MapiSendMailW>(
      reinterpret_cast<void (*)()>(GetProcAddress(mapi, "MAPISendMailW")));
}

void SendWithMailProgram(const crash::BugMail& mail, const MailRoutes& routes) {
  if (const MapiSendMailW send = routes.mapi ? routes.mapi() : RegisteredMapi()) {
    const ULONG answer = SendThroughMapi(send, mail, nullptr);
    if (answer == kMapiSuccess || answer == kMapiUserAbort) return;
  }
  const std::wstring link = Utf8ToWide(crash::MailtoLink(mail));
  if (routes.open_link) {
    routes.open_link(link);
  } else {
    OpenWithShell(link);
  }
}

}  // namespace qvr::server::win32
