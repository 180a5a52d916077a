// The headless program QVRemoteClient end to end: slot in, relay port out, stop signals,
// the settings file at the end. Uses the real relay port 19150.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/client_core.h"
#include "ipc/slot_channel.h"
#include "ipc/slot_writer.h"
#include "tests/client/forwarder_test_server.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/socket_texts.h"
#include "tests/support/temp_dir.h"

namespace qvr::client {
namespace {

// The client under test, run headless.
class HeadlessClient : public test::ChildProcess {
 public:
  explicit HeadlessClient(const test::ChildOptions& options = {})
      : ChildProcess(QVR_CLIENT_PROGRAM, {"--headless"}, options) {}
};

std::filesystem::path SettingsFile(const test::IsolatedUserDirs& dirs) {
  return dirs.data_dir() / "Quelvane" / "Remote Sender" / "RemoteSender.cfg";
}

void WriteSettingsFile(const test::IsolatedUserDirs& dirs, const std::string& host) {
  std::filesystem::create_directories(SettingsFile(dirs).parent_path());
  test::WriteFile(SettingsFile(dirs),
                  "object Settings: TSettings\r\n  Filter_Message = True\r\n"
                  "  Filter_QVAction_Presenter_SetPage = True\r\n  Host = '" +
                      host + "'\r\nend\r\n");
}

void Send(ipc::SlotWriter& writer, std::string_view bytes) {
  ASSERT_EQ(writer.Write(bytes.data(), static_cast<std::int32_t>(bytes.size())),
            static_cast<std::int32_t>(bytes.size()));
}

TEST(ClientProgramTest, RelaysSlotMessagesToPort19150AndEndsOrderlyOnSigterm) {
  test::IsolatedUserDirs dirs;
  test::ForwarderTestServer server({.port = 19150});
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();

  ipc::SlotWriter writer(kSenderSlotName);
  Send(writer, "abc");
  Send(writer,
       "Gr\xFC\xDF"
       "e");
  const std::string expected =
      "abc\x0CGr\xFC\xDF"
      "e\x0C";
  EXPECT_EQ(server.WaitForBytes(0, expected.size()), expected);

  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_TRUE(server.WaitForPeerClose(0));
  EXPECT_TRUE(std::filesystem::exists(SettingsFile(dirs)));
  EXPECT_EQ(client.err().find("Socket Error"), std::string::npos) << client.err();
}

TEST(ClientProgramTest, ReportsEachFailureOnStderrAndGoesOn) {
  test::IsolatedUserDirs dirs;
  WriteSettingsFile(dirs, "qvremote relay.invalid");
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();

  ipc::SlotWriter writer(kSenderSlotName);
  Send(writer, "lost");
  const std::string line = "QVRemoteClient: Socket Error # 11001\nHost not found.\n";
  ASSERT_TRUE(client.WaitForError(line)) << client.err();
  Send(writer, "lost too");
  ASSERT_TRUE(client.WaitForError(line + line)) << client.err();

  EXPECT_EQ(client.Stop(SIGINT), 0);
  const std::string text = test::ReadFile(SettingsFile(dirs));
  EXPECT_NE(text.find("Host = 'qvremote relay.invalid'"), std::string::npos) << text;
}

// A closed terminal or the end of the session: the same orderly end, the settings written.
TEST(ClientProgramTest, HangUpEndsInOrderAndWritesTheSettingsFile) {
  test::IsolatedUserDirs dirs;
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();
  EXPECT_EQ(client.Stop(SIGHUP), 0);
  EXPECT_TRUE(std::filesystem::exists(SettingsFile(dirs)));
}

TEST(ClientProgramTest, RefusedConnectionIsReportedWithThePeriodOfTheErrorBox) {
  test::IsolatedUserDirs dirs;
  HeadlessClient client;  // empty host: localhost, where nothing listens on 19150
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();

  ipc::SlotWriter writer(kSenderSlotName);
  Send(writer, "lost");
  EXPECT_TRUE(client.WaitForError("QVRemoteClient: Socket Error # 111\nConnection refused.\n"))
      << client.err();
  EXPECT_EQ(client.Stop(SIGTERM), 0);
}

TEST(ClientProgramTest, SettingsFileThatMayNotBeOpenedIsReportedOnceAndLeftAlone) {
  test::IsolatedUserDirs dirs;
  WriteSettingsFile(dirs, "kept");
  std::filesystem::permissions(SettingsFile(dirs), std::filesystem::perms::none);
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();
  EXPECT_EQ(client.Stop(SIGTERM), 0);

  const std::string line = "QVRemoteClient: Cannot open file \"" + SettingsFile(dirs).string() +
                           "\". Permission denied\n";
  const std::string output = client.err();
  EXPECT_EQ(output.find(line), output.rfind(line)) << output;
  EXPECT_NE(output.find(line), std::string::npos) << output;
  std::filesystem::permissions(SettingsFile(dirs), std::filesystem::perms::owner_read);
  const std::string text = test::ReadFile(SettingsFile(dirs));
  EXPECT_NE(text.find("Host = 'kept'"), std::string::npos) << text;
}

TEST(ClientProgramTest, ASecondCopyWarnsAndRunsOn) {
  test::IsolatedUserDirs dirs;
  HeadlessClient first;
  ASSERT_TRUE(first.WaitForError("ready")) << first.err();
  HeadlessClient second;
  EXPECT_TRUE(second.WaitForError(
      "QVRemoteClient: warning: cannot own Quelvane\\RemoteSender: another program owns it "
      "(another copy running?); nothing will be forwarded\n"))
      << second.err();
  EXPECT_EQ(second.err().find("ready"), std::string::npos);
  EXPECT_EQ(second.Stop(SIGTERM), 0);
  EXPECT_EQ(first.Stop(SIGTERM), 0);
}

// A log reader that went away: the "ready" line and the failure reports meet a pipe without
// reader. The "ready" line is written before the loop starts, which an orderly end needs.
TEST(ClientProgramTest, StandardErrorWithoutReaderDoesNotEndIt) {
  test::IsolatedUserDirs dirs;
  HeadlessClient client({.error_unread = true});
  ipc::SlotWriter writer(kSenderSlotName);
  ASSERT_TRUE(test::Eventually([&] { return writer.Write("lost", 4) == 4; }));
  EXPECT_EQ(client.Stop(SIGTERM), 0);
}

// Quelvane writes far more than the socket buffers hold, and the server has stopped reading.
void Flood(ipc::SlotWriter& writer) {
  const std::string message(60000, 'w');
  for (int i = 0; i < 200; ++i) Send(writer, message);
}

// A server that accepts but stops reading: the write gives up after its time, the failure is
// reported like any socket error, and the messages after it go out over a new connection.
TEST(ClientProgramTest, WriteToAServerThatStopsReadingFailsAndTheNextMessagesConnectAnew) {
  test::IsolatedUserDirs dirs;
  test::ForwarderTestServer server({.hold_first = true, .port = 19150});
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();
  ipc::SlotWriter writer(kSenderSlotName);
  Flood(writer);

  EXPECT_TRUE(client.WaitForError("QVRemoteClient: " + test::TimedOutText() + ".\n",
                                  std::chrono::seconds(40)))
      << client.err();
  Send(writer, "after");
  EXPECT_TRUE(test::Eventually([&] {
    const std::string bytes = server.Bytes(1);
    return bytes.size() >= 6 && bytes.compare(bytes.size() - 6, 6, "after\x0C") == 0;
  }));
  const std::string renewed = server.Bytes(1);
  const std::string frame = std::string(60000, 'w') + '\x0C';
  for (std::size_t at = 0; at + 6 < renewed.size(); at += frame.size()) {
    ASSERT_EQ(renewed.compare(at, frame.size(), frame), 0) << "at " << at;
  }
  EXPECT_EQ(client.Stop(SIGTERM), 0);
}

// A stop request while a write waits for a server that stopped reading: the program ends in
// order at once, without waiting for the write's time-out (which would report a failure).
TEST(ClientProgramTest, StopWhileAWriteWaitsEndsInOrderWithoutAReport) {
  test::IsolatedUserDirs dirs;
  test::ForwarderTestServer server({.hold_first = true, .port = 19150});
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();
  ipc::SlotWriter writer(kSenderSlotName);
  Flood(writer);
  ASSERT_TRUE(server.WaitForConnections(1));
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the socket buffers fill

  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_EQ(client.err().find("Socket Error"), std::string::npos) << client.err();
  EXPECT_TRUE(std::filesystem::exists(SettingsFile(dirs)));
}

// Both programs on loopback, the test in the place of the presentation program on both
// sides: it writes into Quelvane\RemoteSender and owns Quelvane\Messages.
TEST(ClientProgramTest, MessagesTravelTheWholeRoadThroughTheRealServer) {
  test::IsolatedUserDirs dirs;
  auto messages = ipc::SystemSlots().Create(u"Quelvane\\Messages", ipc::kSlotMaxMessage, 10000);
  ASSERT_NE(messages, nullptr);
  test::ChildProcess server(QVR_SERVER_PROGRAM, {"--headless"});
  ASSERT_TRUE(server.WaitForError("ready")) << server.err();
  HeadlessClient client;
  ASSERT_TRUE(client.WaitForError("ready")) << client.err();

  ipc::SlotWriter writer(kSenderSlotName);
  const std::vector<std::string> sent = {"abc",
                                         "Gr\xFC\xDF"
                                         "e",
                                         "A\x0C"
                                         "B",
                                         ""};
  for (const auto& message : sent) Send(writer, message);

  // A form feed inside a message ends a message at the server when a read ends there; the
  // rest is relayed as the next message. Joined with form feeds, the bytes are the same.
  std::string expected;
  for (const auto& message : sent) expected += message + '\x0C';
  std::string relayed;
  std::vector<char> buffer(ipc::kSlotMaxMessage);
  while (relayed.size() < expected.size()) {
    std::size_t length = 0;
    ASSERT_EQ(messages->Read(buffer.data(), buffer.size(), length),
              ipc::SlotOwner::ReadResult::kMessage)
        << relayed;
    relayed.append(buffer.data(), length).push_back('\x0C');
  }
  EXPECT_EQ(relayed, expected);

  EXPECT_EQ(client.Stop(SIGTERM), 0);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace qvr::client
