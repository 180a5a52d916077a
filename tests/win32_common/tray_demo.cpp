// A tray program in small, for proving the Win32 layer on a desktop (scripts/
// win32-tray-probe.sh): a tray icon whose menu has "Einstellungen..." and "Beenden", a
// double click that opens the dialog as well, and a dialog with one edit whose text OK
// keeps. Every step goes as one line into the log file named by --log, so that a script
// can follow from outside what the program did.
//   win32_tray_demo.exe --log C:\path\demo.log
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>

#include "base/top_level.h"
#include "base/windows_api.h"
#include "tests/win32_common/tray_demo_resources.h"
#include "win32_common/common_controls.h"
#include "win32_common/dialog.h"
#include "win32_common/icon.h"
#include "win32_common/message_loop.h"
#include "win32_common/popup_menu.h"
#include "win32_common/tray_icon.h"
#include "win32_common/window_dispatcher.h"

#include <psapi.h>
#include <shellapi.h>

namespace qvr::win32_common::demo {
namespace {

// Command ids of the two menu entries; 0 means the menu was dismissed without a pick.
constexpr UINT kSettings = 1;
constexpr UINT kQuit = 2;

// Appends lines in UTF-8, each written through at once.
class Log {
 public:
  explicit Log(const std::wstring& path)
      : file_(path.empty() ? nullptr : _wfopen(path.c_str(), L"ab")) {}
  ~Log() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void Line(const std::wstring& text) {
    if (file_ == nullptr) return;
    // First pass measures the UTF-8 size and the second converts; empty text gives size 0 and
    // writes just the newline.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size,
                        nullptr, nullptr);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), file_);
    // Flushed per line so a script reading the file sees each step at once, even if the process is
    // killed later.
    std::fflush(file_);
  }

 private:
  FILE* file_;
};

std::wstring WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  // The K32 form comes from kernel32, so no psapi import library is needed; "?" is logged on
  // failure.
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return L"?";
  // Bytes divided by 1024 and truncated, so 1536000 bytes reads "1500 KiB".
  return std::to_wstring(counters.WorkingSetSize / 1024) + L" KiB";
}

class HostDialog : public Dialog {
 public:
  HostDialog(HWND owner, Log& log) : Dialog(QVR_DEMO_DIALOG, owner), log_(log) {}

 protected:
  void OnOpen() override {
    // Shows the text kept by the last OK; empty the first time.
    SetWindowTextW(Item(QVR_DEMO_EDIT), host_.c_str());
    log_.Line(L"dialog opened");
  }
  bool OnCommand(int id, int notification) override {
    if (id == IDOK) {
      // Read before passing the command to Dialog::OnCommand, while the edit still exists; the
      // extra element holds the terminator and the resize trims to what was copied.
      std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(Item(QVR_DEMO_EDIT))) + 1,
                        L'\0');
      text.resize(static_cast<std::size_t>(
          GetWindowTextW(Item(QVR_DEMO_EDIT), text.data(), static_cast<int>(text.size()))));
      host_ = text;
      log_.Line(L"stored: " + host_);
    } else if (id == IDCANCEL) {
      log_.Line(L"dialog cancelled");
    }
    return Dialog::OnCommand(id, notification);
  }

 private:
  Log& log_;
  std::wstring host_;
};

// Members are built in declaration order: icon_ before tray_, which uses its handle, and tray_
// before dialog_, which is owned by the tray's window.
class TrayDemo {
 public:
  explicit TrayDemo(Log& log)
      : log_(log),
        icon_(QVR_DEMO_ICON, Icon::Size::kSmall),
        tray_(icon_.handle(), L"QVRemote Tray Demo", [this](TrayEvent event) { OnTray(event); }),
        dialog_(tray_.window(), log) {
    menu_.Add(kSettings, L"Einstellungen...");
    menu_.Add(kQuit, L"Beenden");
    // shown() is false when the shell refused the icon.
    log_.Line(tray_.shown() ? L"icon added" : L"icon refused");
    log_.Line(L"working set: " + WorkingSet());
  }

 private:
  void OnTray(TrayEvent event) {
    if (event == TrayEvent::kDoubleClick) {
      log_.Line(L"double click");
      // The dialog's run blocks here until it closes, inside the tray's event handling.
      dialog_.Run();
      return;
    }
    if (event != TrayEvent::kMenu) return;
    // A dismissed menu answers 0, which is logged as "menu: 0" and does nothing else.
    const UINT command = menu_.ShowAtCursor(tray_.window());
    log_.Line(L"menu: " + std::to_wstring(command));
    if (command == kSettings) dialog_.Run();
    if (command == kQuit) {
      log_.Line(L"working set: " + WorkingSet());
      // Asks the loop in Run to end, with status 0.
      RequestQuit(0);
    }
  }

  Log& log_;
  Icon icon_;
  TrayIcon tray_;
  PopupMenu menu_;
  HostDialog dialog_;
};

std::wstring LogPath() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring path;
  // Starts after the program name; the bound skips a trailing --log with no value, and the last
  // --log given wins.
  for (int i = 1; i + 1 < count; ++i) {
    if (std::wcscmp(arguments[i], L"--log") == 0) path = arguments[i + 1];
  }
  LocalFree(arguments);
  return path;
}

int Run() {
  Log log(LogPath());
  // Logs exceptions the message loop hands to the top-level handler; the log is captured by
  // reference and outlives the loop.
  base::SetTopLevelHandler([&log](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      // what() is widened byte by byte, which keeps ASCII messages readable.
      log.Line(L"error: " + std::wstring(e.what(), e.what() + std::strlen(e.what())));
    }
  });
  LoadCommonControls();
  // Created before the demo so it is the thread's dispatcher while the loop runs.
  WindowDispatcher dispatcher;
  TrayDemo demo(log);
  // Blocks until RequestQuit ends the loop.
  const int status = RunMessageLoop();
  log.Line(L"quit");
  return status;
}

}  // namespace
}  // namespace qvr::win32_common::demo

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    return qvr::win32_common::demo::Run();
  } catch (const std::exception& e) {
    MessageBoxA(nullptr, e.what(), "win32_tray_demo", MB_ICONERROR);
    return 1;
  }
}
