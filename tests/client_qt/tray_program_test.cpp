// The tray program QVRemoteClient as a process on the offscreen platform: it relays from its
// slot to port 19150, and a stop request ends it in order: connection closed, settings file
// rewritten, exit status 0.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/event_loop.h"
#include "client/client_core.h"
#include "ipc/slot_reader.h"
#include "ipc/slot_writer.h"
#include "tests/client/forwarder_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::client::qt {
namespace {

// The tray program on the offscreen platform. The toolkit option on its command line goes
// to Qt: a tray program refuses no argument of the toolkit's.
class TrayClient : public test::ChildProcess {
 public:
  TrayClient()
      : ChildProcess(QVR_CLIENT_PROGRAM, {"-reverse"},
                     {.env = {{"QT_QPA_PLATFORM", "offscreen"}}}) {}
};

// Writes `message` once the program owns its slot.
bool SendWhenReady(std::string_view message) {
  ipc::SlotWriter writer(client::kSenderSlotName);
  const auto size = static_cast<std::int32_t>(message.size());
  return test::Eventually([&] { return writer.Write(message.data(), size) == size; });
}

std::filesystem::path SettingsFile(const test::IsolatedUserDirs& dirs) {
  return dirs.data_dir() / "Quelvane" / "Remote Sender" / "RemoteSender.cfg";
}

// Written in a form the program reads but does not write, so the end step shows.
void WriteLooseSettingsFile(const test::IsolatedUserDirs& dirs, const std::string& host) {
  std::filesystem::create_directories(SettingsFile(dirs).parent_path());
  test::WriteFile(SettingsFile(dirs),
                  "object settings: TSettings\n host='" + host + "'\n filter_message=false\nEND\n");
}

std::string WrittenAtEnd(const std::string& host) {
  return "object Settings: TSettings\r\n"
         "  Filter_Message = False\r\n"
         "  Filter_QVAction_Presenter_SetPage = True\r\n"
         "  Host = '" +
         host +
         "'\r\n"
         "end\r\n";
}

class ClientTrayProgramTest : public ::testing::Test {
 protected:
  test::IsolatedUserDirs dirs_;
};

TEST_F(ClientTrayProgramTest, StopRequestEndsInOrderAndRewritesTheSettingsFile) {
  // No TCP connection can go to the broadcast address: the message fails at once, and its
  // error box, if already open when the stop request comes, waits for an answer that never
  // comes. Either way the request ends the program in order.
  const std::string host = "255.255.255.255";
  WriteLooseSettingsFile(dirs_, host);
  TrayClient client;
  ASSERT_TRUE(SendWhenReady("abc"));
  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_EQ(test::ReadFile(SettingsFile(dirs_)), WrittenAtEnd(host));
  // The reader has gone with the program: the slot is free again.
  base::EventLoop loop;
  ipc::SlotReader after(client::kSenderSlotName, true);
  EXPECT_TRUE(after.OwnsSlot());
}

TEST_F(ClientTrayProgramTest, RelaysToPort19150AndClosesTheConnectionAtTheEnd) {
  WriteLooseSettingsFile(dirs_, "127.0.0.1");
  std::unique_ptr<test::ForwarderTestServer> server;
  try {
    server = std::make_unique<test::ForwarderTestServer>(
        test::ForwarderTestServer::Options{.port = 19150});
  } catch (const std::exception& e) {
    GTEST_SKIP() << "port 19150 is held by a process outside this test run: " << e.what();
  }
  TrayClient client;
  ASSERT_TRUE(SendWhenReady("abc"));
  EXPECT_EQ(server->WaitForBytes(0, 4), "abc\f");
  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_TRUE(server->WaitForPeerClose(0));
  EXPECT_EQ(test::ReadFile(SettingsFile(dirs_)), WrittenAtEnd("127.0.0.1"));
}

// A server that accepts and then stops reading holds the UI thread in a write; a stop request
// still ends the program in order (it used to wait for the server for ever).
TEST_F(ClientTrayProgramTest, StopRequestWhileAWriteWaitsEndsInOrder) {
  WriteLooseSettingsFile(dirs_, "127.0.0.1");
  std::unique_ptr<test::ForwarderTestServer> server;
  try {
    server = std::make_unique<test::ForwarderTestServer>(
        test::ForwarderTestServer::Options{.hold_first = true, .port = 19150});
  } catch (const std::exception& e) {
    GTEST_SKIP() << "port 19150 is held by a process outside this test run: " << e.what();
  }
  TrayClient client;
  ASSERT_TRUE(SendWhenReady("first"));
  ipc::SlotWriter writer(client::kSenderSlotName);
  const std::string flood(60000, 'w');
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(writer.Write(flood.data(), static_cast<std::int32_t>(flood.size())),
              static_cast<std::int32_t>(flood.size()));
  }
  ASSERT_TRUE(server->WaitForConnections(1));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the socket buffers fill

  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_EQ(test::ReadFile(SettingsFile(dirs_)), WrittenAtEnd("127.0.0.1"));
}

}  // namespace
}  // namespace qvr::client::qt
