// QVRemoteClient.exe as the user meets it, as a process on the same display: it relays from
// its slot to port 19150, and closing its hidden window (as "Beenden" or taskkill would) ends
// it in order: the connection closed, the settings file written anew, exit status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "client/client_core.h"
#include "client/settings_store.h"
#include "ipc/slot_writer.h"
#include "tests/client/forwarder_test_server.h"
#include "win32_common/text.h"

namespace qvr::client {
namespace {

using namespace std::chrono_literals;

std::wstring BesideThisProgram(const char* file_name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return std::filesystem::path(path).replace_filename(file_name).wstring();
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

struct Search {
  DWORD process;
  HWND found = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search.process) return TRUE;
  if (win32_common::WindowText(window) != L"Remote Client (Sender)") return TRUE;
  search.found = window;
  return FALSE;
}

TEST(ClientProgramTest, RelaysToTheRelayPortAndEndsInOrderWhenItsWindowIsClosed) {
  std::optional<test::ForwarderTestServer> server;
  try {
    server.emplace(test::ForwarderTestServer::Options{.port = 19150});
  } catch (const std::exception& e) {
    GTEST_SKIP() << "port 19150 is held by a process outside this test: " << e.what();
  }
  // The settings as the program will read them: the relay server on this machine.
  std::string settings_file;
  {
    SettingsStore store;
    store.settings().SetHost(u"127.0.0.1");
    ASSERT_EQ(store.Save(), std::nullopt);
    settings_file = store.settings_file_name();
  }
  const auto written = std::filesystem::last_write_time(win32_common::Utf8ToWide(settings_file));

  std::wstring line = L"\"" + BesideThisProgram(QVR_CLIENT_PROGRAM) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  CloseHandle(process.hThread);
  Search search{process.dwProcessId};
  ASSERT_TRUE(Eventually([&] {
    EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  }));
  EXPECT_FALSE(IsWindowVisible(search.found));

  // Its slot is open once its window is: a message written there reaches the relay port.
  ASSERT_TRUE(Eventually([] {
    ipc::SlotWriter writer(kSenderSlotName);
    return writer.Write("ping", 4) == 4;
  }));
  EXPECT_EQ(server->WaitForBytes(0, 5), "ping\f");

  std::this_thread::sleep_for(1100ms);  // so that a new write shows in the file's time
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  const DWORD waited = WaitForSingleObject(process.hProcess, 20000);
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the program did not end";
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(server->WaitForPeerClose(0));
  EXPECT_GT(std::filesystem::last_write_time(win32_common::Utf8ToWide(settings_file)), written);
  std::ifstream in(std::filesystem::path(win32_common::Utf8ToWide(settings_file)),
                   std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(text.find("Host = '127.0.0.1'"), std::string::npos) << text;
}

}  // namespace
}  // namespace qvr::client
