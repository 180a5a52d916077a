// Handing a bug report to the user's mail program on Windows: through Simple MAPI
// (MAPISendMailW of MAPI32.dll, loaded at run time) where a mail program is registered to
// provide it, with the report and the screenshot attached and the mail program's own window
// asking for the recipient; else through a mailto link, which the shell gives to whatever
// handles mail and which cannot carry attachments (the body holds the report).
#pragma once

#include <functional>
#include <string>

#include "crash/bug_mail.h"
#include "base/windows_api.h"

namespace qvr::server::win32 {

// Simple MAPI's wide message, as MAPISendMailW takes it (the layout of the SDK's
// MapiMessageW, MapiRecipDescW and MapiFileDescW; not every SDK declares them).
struct WideMapiRecipient {
  ULONG reserved;
  ULONG recipient_class;
  PWSTR name;
  PWSTR address;
  ULONG entry_id_size;
  void* entry_id;
};
struct WideMapiFile {
  ULONG reserved;
  ULONG flags;
  ULONG position;  // ULONG(-1): not placed in the text
  PWSTR path_name;
  PWSTR file_name;  // the name the recipient sees
  void* file_type;
};
struct WideMapiMessage {
  ULONG reserved;
  PWSTR subject;
  PWSTR note_text;
  PWSTR message_type;
  PWSTR date_received;
  PWSTR conversation_id;
  ULONG flags;
  WideMapiRecipient* originator;
  ULONG recipient_count;
  WideMapiRecipient* recipients;
  ULONG file_count;
  WideMapiFile* files;
};

using MapiSendMailW = ULONG(WINAPI*)(ULONG_PTR session, ULONG_PTR ui_param,
                                     WideMapiMessage* message, ULONG flags, ULONG reserved);

// MAPI's answers that matter here.
inline constexpr ULONG kMapiSuccess = 0;
inline constexpr ULONG kMapiUserAbort = 1;

// Hands `mail` to `send` as one message: subject, body, the attachments under their own file
// names, no recipient; MAPI_DIALOG lets the mail program show it for the user to finish,
// MAPI_LOGON_UI lets it log on. Returns MAPI's answer.
ULONG SendThroughMapi(MapiSendMailW send, const crash::BugMail& mail, HWND owner);

// MAPISendMailW of the mail program registered as the system's Simple MAPI provider (the
// default of Software\Clients\Mail, the user's before the machine's), from MAPI32.dll, which
// stays loaded once it is; nullptr when no mail program is registered or the DLL has none.
MapiSendMailW RegisteredMapi();

// The two ways to the user's mail program; tests put fakes here.
struct MailRoutes {
  std::function<MapiSendMailW()> mapi;                 // default: RegisteredMapi
  std::function<void(const std::wstring&)> open_link;  // default: the shell's "open"
};

// MAPI when a mail program provides it and takes the mail (or the user cancelled there);
// otherwise the mailto link, whose body carries the report.
void SendWithMailProgram(const crash::BugMail& mail, const MailRoutes& routes = {});

}  // namespace qvr::server::win32
