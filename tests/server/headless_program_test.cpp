// The QVRemoteServer program, run headless on the real relay port.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ipc/slot_channel.h"
#include "relay/protocol.h"
#include "server/server_core.h"
#include "tests/server/server_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace qvr::server {
namespace {

// The program under test, run headless unless `args` say otherwise.
class Program : public qvr::test::ChildProcess {
 public:
  explicit Program(const std::vector<std::string>& args = {"--headless"},
                   const qvr::test::ChildOptions& options = {})
      : ChildProcess(QVR_SERVER_PROGRAM, args, options) {}
};

std::string ReadOne(ipc::SlotOwner& owner) {
  std::string buffer(ipc::kSlotMaxMessage, '\0');
  std::size_t length = 0;
  if (owner.Read(buffer.data(), buffer.size(), length) != ipc::SlotOwner::ReadResult::kMessage) {
    return "<nothing>";
  }
  buffer.resize(length);
  return buffer;
}

// True when nothing else holds the relay port, which the program must have to itself.
bool RelayPortFree() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  asio::error_code error;
  acceptor.open(asio::ip::tcp::v4(), error);
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  acceptor.bind({asio::ip::address_v4::any(), relay::kPort}, error);
  return !error;
}

#define SKIP_UNLESS_RELAY_PORT_FREE() \
  if (!RelayPortFree()) GTEST_SKIP() << "another program holds port 19150"

TEST(HeadlessProgram, RelaysIntoTheSlotRefusesASecondCopyAndEndsOnSigterm) {
  SKIP_UNLESS_RELAY_PORT_FREE();
  qvr::test::IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kMessagesSlot, ipc::kSlotMaxMessage, 10000);
  ASSERT_NE(owner, nullptr);
  Program server;
  ASSERT_TRUE(server.WaitForError("ready")) << server.err();

  test::TestClient client(relay::kPort);
  EXPECT_EQ(client.ReadExactly(relay::kGreeting.size()), std::string(relay::kGreeting));
  client.Send(
      "Gr\xFC\xDF"
      "e\x0C");
  EXPECT_EQ(ReadOne(*owner),
            "Gr\xFC\xDF"
            "e");

  Program second;
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.err().find("Could not bind socket. Address and port are already in use."),
            std::string::npos)
      << second.err();

  EXPECT_EQ(server.Stop(SIGTERM), 0);
  EXPECT_EQ(client.ReadUntilClosed(), "");
}

TEST(HeadlessProgram, EndsInOrderOnSigintWithConnectionsOpen) {
  SKIP_UNLESS_RELAY_PORT_FREE();
  qvr::test::IsolatedUserDirs dirs;
  Program server;
  ASSERT_TRUE(server.WaitForError("ready")) << server.err();
  test::TestClient idle(relay::kPort);
  test::TestClient mid(relay::kPort);
  idle.ReadExactly(relay::kGreeting.size());
  mid.ReadExactly(relay::kGreeting.size());
  mid.Send("half");
  EXPECT_EQ(server.Stop(SIGINT), 0);
}

// The presentation program has stopped reading and a read's worth of form feeds (32768
// messages) waits in a hand-off: SIGTERM still ends the program in order, at once.
TEST(HeadlessProgram, SigtermEndsItWhileTheOwnerHasStoppedReading) {
  SKIP_UNLESS_RELAY_PORT_FREE();
  qvr::test::IsolatedUserDirs dirs;
  test::SlotOwnerReader reader(kMessagesSlot);
  Program server;
  ASSERT_TRUE(server.WaitForError("ready")) << server.err();
  test::TestClient client(relay::kPort);
  client.ReadExactly(relay::kGreeting.size());
  client.Send("first\x0C");
  ASSERT_TRUE(reader.WaitForCount(1));
  reader.Pause();
  client.Send(std::string(relay::kMaxRead, '\x0C'));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the owner's queue fills
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  EXPECT_EQ(client.ReadUntilClosed(), "");
}

TEST(HeadlessProgram, HangUpEndsInOrder) {
  SKIP_UNLESS_RELAY_PORT_FREE();
  qvr::test::IsolatedUserDirs dirs;
  Program server;
  ASSERT_TRUE(server.WaitForError("ready")) << server.err();
  test::TestClient connected(relay::kPort);
  connected.ReadExactly(relay::kGreeting.size());
  EXPECT_EQ(server.Stop(SIGHUP), 0);
}

TEST(HeadlessProgram, WithoutDisplayRunsHeadlessAndSaysSo) {
  SKIP_UNLESS_RELAY_PORT_FREE();
  qvr::test::IsolatedUserDirs dirs;
  Program server({}, {.env = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}}});
  ASSERT_TRUE(server.WaitForError("ready")) << server.err();
  EXPECT_TRUE(server.WaitForError("QVRemoteServer: no display or tray program, running headless"));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// A log reader that went away: the "ready" line meets a pipe without reader. The stop
// request is taken only after that line, so an orderly end shows the program survived it.
TEST(HeadlessProgram, StandardErrorWithoutReaderDoesNotEndIt) {
  SKIP_UNLESS_RELAY_PORT_FREE();
  qvr::test::IsolatedUserDirs dirs;
  Program server({"--headless"}, {.error_unread = true});
  std::unique_ptr<test::TestClient> client;
  ASSERT_TRUE(test::Eventually([&] {
    try {
      client = std::make_unique<test::TestClient>(relay::kPort);
      return true;
    } catch (const std::system_error&) {
      return false;  // not listening yet
    }
  }));
  EXPECT_EQ(client->ReadExactly(relay::kGreeting.size()), std::string(relay::kGreeting));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace qvr::server
