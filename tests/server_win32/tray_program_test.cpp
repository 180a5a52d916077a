// QVRemoteServer.exe as the user meets it, as a process on the same display: it listens on
// the relay port and ends in order when its window is closed; with the port taken it shows
// the crash reporter's box, whose buttons close, restart or continue it; and a program that
// dies leaves its fatal report in the report file.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crash/crash_report.h"
#include "crash/crash_reporter.h"
#include "tests/support/temp_dir.h"
#include "tests/win32_common/gui_test_support.h"
#include "win32_common/modal_box.h"
#include "win32_common/text.h"

namespace qvr::server {
namespace {

using namespace std::chrono_literals;
using win32_common::ModalBox;
using win32_common::WindowText;

// The port the server listens on; SetUp skips every server test when another program holds it or
// answers on it.
constexpr std::uint16_t kRelayPort = 19150;

// Full path of a file in this test program's own folder: the running executable's path, cut to the
// length GetModuleFileNameW reports, with its file name replaced.
std::wstring BesideThisProgram(const char* file_name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return std::filesystem::path(path).replace_filename(file_name).wstring();
}

// An absent file yields an empty string, so a report file that does not exist yet counts as size
// 0.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Polls `done` every 50 ms; false once the limit has passed, with no last check after the
// deadline.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// A program started with a command line; killed if the test leaves it running.
class Process {
 public:
  // CreateProcessW may write into its command line, so it gets a copy; the thread handle is closed
  // at once because only the process handle is waited on.
  explicit Process(const std::wstring& command_line) {
    std::wstring line = command_line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_)) {
      throw std::runtime_error("CreateProcessW failed");
    }
    CloseHandle(info_.hThread);
  }
  // A zero wait that times out means the child still runs: it is ended with status 99 and awaited
  // up to 10 seconds before its handle is closed.
  ~Process() {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info_.hProcess, 99);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  DWORD id() const { return info_.dwProcessId; }
  // The exit status once it has ended within the time; nothing while it runs.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds limit = 20s) const {
    // The limit in milliseconds, e.g. 20 s waits 20000; a timeout or failed wait yields nothing.
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION info_{};
};

// Filter for Match: 0 in of_process accepts any process, not_of_process names one to skip, and
// found receives the first match.
struct Search {
  std::wstring title;
  bool visible_only;
  DWORD not_of_process;
  DWORD of_process;
  HWND found = nullptr;
};

// Windows of the test itself are always skipped; returning FALSE at the first match stops
// EnumWindows there.
BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() || process == search.not_of_process) return TRUE;
  if (search.of_process != 0 && process != search.of_process) return TRUE;
  if (search.visible_only && !IsWindowVisible(window)) return TRUE;
  if (WindowText(window) != search.title) return TRUE;
  search.found = window;
  return FALSE;
}

// A top-level window of another process with this title.
HWND WindowOf(DWORD process, const wchar_t* title, bool visible_only) {
  Search search{title, visible_only, 0, process};
  EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
// Visible windows only, of any process except `process` and the test.
HWND WindowNotOf(DWORD process, const wchar_t* title) {
  Search search{title, true, process, 0};
  EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The crash reporter's box of `process` once it shows.
HWND CrashBox(DWORD process) {
  HWND box = nullptr;
  // The box may take a while to appear; nullptr once Eventually's 20 s have passed.
  Eventually([&] { return (box = WindowOf(process, L"QVRemoteServer", true)) != nullptr; });
  return box;
}

// Button ids follow the choices in order from kChoiceFirstButtonId; posting the click returns
// without waiting for the box's handler.
void Press(HWND box, crash::Choice choice) {
  const int id = ModalBox::kChoiceFirstButtonId + static_cast<int>(choice);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

// Holds the relay port as another program would.
class PortHolder {
 public:
  // Each step runs only if the last one succeeded; held_ is true only when open, bind on all
  // addresses and listen all worked, and the port is freed with the object.
  PortHolder() : acceptor_(io_) {
    asio::error_code error;
    acceptor_.open(asio::ip::tcp::v4(), error);
    if (!error) acceptor_.bind({asio::ip::address_v4::any(), kRelayPort}, error);
    if (!error) acceptor_.listen(5, error);
    held_ = !error;
  }
  bool held() const { return held_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  bool held_ = false;
};

// True only when something accepts on loopback and its first 18 bytes are exactly the server's
// greeting.
bool RelayPortAnswers() {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  socket.connect({asio::ip::address_v4::loopback(), kRelayPort}, error);
  if (error) return false;
  char greeting[18];
  asio::read(socket, asio::buffer(greeting), error);
  return !error && std::string(greeting, 18) == "#1: QVRemote 0.1\r\n";
}

// Quoted so that a folder name with spaces stays one argument.
const std::wstring kServer = L"\"" + BesideThisProgram(QVR_SERVER_PROGRAM) + L"\"";

class ServerProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // Either something already answers on the port or a trial bind fails; the temporary holder
    // frees the port again at once.
    if (RelayPortAnswers() || !PortHolder().held()) {
      GTEST_SKIP() << "port 19150 is taken by a process outside this test";
    }
    // Report file size at the start; NewReports returns only what follows it.
    report_size_ = FileText(crash::BugReportPath()).size();
  }
  // What was appended to the report file since the test began.
  std::string NewReports() const { return FileText(crash::BugReportPath()).substr(report_size_); }

  std::size_t report_size_ = 0;
};

TEST_F(ServerProgramTest, ListensWithoutAWindowAndEndsInOrderWhenItsWindowIsClosed) {
  Process server(kServer);
  ASSERT_TRUE(Eventually(RelayPortAnswers)) << "the tray program does not listen";
  // Hidden windows are searched too: the program runs without showing its form.
  HWND form = WindowOf(server.id(), L"MainForm", false);
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(IsWindowVisible(form));
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(server.WaitForExit(), 0u);
  // The bind succeeds only if the server released the port on its way out.
  EXPECT_TRUE(PortHolder().held()) << "the port is free again";
}

TEST_F(ServerProgramTest, TakenPortShowsTheCrashBoxAndCloseApplicationEndsTheProgram) {
  // Held for the whole test, so the server's own bind fails.
  PortHolder holder;
  ASSERT_TRUE(holder.held());
  Process server(kServer);
  HWND box = CrashBox(server.id());
  ASSERT_NE(box, nullptr) << "no crash box";
  // The box's text field must carry the bind error.
  EXPECT_NE(WindowText(GetDlgItem(box, ModalBox::kChoiceTextId))
                .find(L"Could not bind socket. Address and port are already in use."),
            std::wstring::npos);
  Press(box, crash::Choice::kClose);
  EXPECT_EQ(server.WaitForExit(), 0u);
  // The same error must also reach the report file, after what it held at SetUp.
  EXPECT_NE(
      NewReports().find("message   : Could not bind socket. Address and port are already in use."),
      std::string::npos);
}

TEST_F(ServerProgramTest, ContinueApplicationRunsOnWithoutListenerUntilClosed) {
  PortHolder holder;
  ASSERT_TRUE(holder.held());
  Process server(kServer);
  HWND box = CrashBox(server.id());
  ASSERT_NE(box, nullptr) << "no crash box";
  Press(box, crash::Choice::kContinue);
  // The box must be gone before the program is checked to run on.
  ASSERT_TRUE(Eventually([&] { return !IsWindow(box); }));
  // Still running after one second counts as having continued.
  EXPECT_EQ(server.WaitForExit(1s), std::nullopt) << "it runs on";
  HWND form = WindowOf(server.id(), L"MainForm", false);
  ASSERT_NE(form, nullptr);
  PostMessageW(form, WM_CLOSE, 0, 0);
  EXPECT_EQ(server.WaitForExit(), 0u);
}

TEST_F(ServerProgramTest, RestartApplicationEndsTheProgramAndStartsItAnew) {
  PortHolder holder;
  ASSERT_TRUE(holder.held());
  Process server(kServer);
  HWND box = CrashBox(server.id());
  ASSERT_NE(box, nullptr) << "no crash box";
  Press(box, crash::Choice::kRestart);
  // Restart ends the first copy with status 0 before the new one is looked for.
  EXPECT_EQ(server.WaitForExit(), 0u);
  // The new copy meets the same taken port: its own box, which closes it.
  HWND again = nullptr;
  // The new copy is the visible QVRemoteServer window of any process except the first copy and the
  // test.
  ASSERT_TRUE(Eventually([&] { return (again = WindowNotOf(server.id(), L"QVRemoteServer")); }))
      << "no second copy";
  DWORD second = 0;
  GetWindowThreadProcessId(again, &second);
  // SYNCHRONIZE allows the wait, and limited query rights allow the exit code to be read.
  HANDLE copy = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, second);
  ASSERT_NE(copy, nullptr);
  Press(again, crash::Choice::kClose);
  EXPECT_EQ(WaitForSingleObject(copy, 20000), WAIT_OBJECT_0);
  // Starts at 99 so that a failed GetExitCodeProcess cannot pass as 0.
  DWORD status = 99;
  GetExitCodeProcess(copy, &status);
  CloseHandle(copy);
  EXPECT_EQ(status, 0u);
}

// Each case runs the crash child with a report path and, as its last argument, the way it should
// die.
TEST(FatalReportTest, ProgramThatDiesLeavesItsReport) {
  const struct {
    const wchar_t* how;
    const char* type;
    const char* message;
  } cases[] = {
      {L"access", "structured exception 0x00000000c0000005", "at address 0x"},
      {L"throw", "std::runtime_error", "terminate called after throwing: left unhandled"},
  };
  for (const auto& c : cases) {
    ::qvr::test::TempDir folder;
    const auto file = folder.path() / "reports" / "bugreport.txt";
    Process child(L"\"" + BesideThisProgram(QVR_CRASH_CHILD) + L"\" \"" + file.wstring() + L"\" " +
                  c.how);
    // Up to 60 s for the child to die and write its report.
    const std::optional<DWORD> status = child.WaitForExit(60s);
    ASSERT_TRUE(status.has_value()) << "the child did not end";
    // A child that dies this way must not end with status 0.
    EXPECT_NE(*status, 0u);
    const std::string report = FileText(file);
    // The whole report is printed with any failed expectation below.
    SCOPED_TRACE(report);
    // rfind from position 0 checks that the report begins with the header.
    EXPECT_EQ(report.rfind("==== bug report ====\n", 0), 0u);
    EXPECT_NE(report.find(std::string("exception : ") + c.type), std::string::npos);
    EXPECT_NE(report.find(std::string("message   : ") + c.message), std::string::npos);
    EXPECT_NE(report.find("program   : QVRemoteServer"), std::string::npos);
    EXPECT_NE(report.find("stack trace:\n0x"), std::string::npos);
  }
}

}  // namespace
}  // namespace qvr::server
