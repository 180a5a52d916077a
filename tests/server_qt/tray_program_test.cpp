// The tray program as a process, on the offscreen platform: it relays on the real port,
// files a bind failure through the crash reporter and ends in order on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/server_qt/gui_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::test {
namespace {

constexpr unsigned short kRelayPort = 19150;

// The tray program on the offscreen platform. The toolkit option on its command line goes
// to Qt: a tray program refuses no argument of the toolkit's.
class TrayProcess : public ChildProcess {
 public:
  TrayProcess()
      : ChildProcess(QVR_SERVER_EXE, {"-reverse"}, {.env = {{"QT_QPA_PLATFORM", "offscreen"}}}) {}
};

std::unique_ptr<LoopbackPeer> Connect() {
  std::unique_ptr<LoopbackPeer> peer;
  Eventually([&] {
    try {
      peer = std::make_unique<LoopbackPeer>(kRelayPort);
    } catch (const std::runtime_error&) {
    }
    return peer != nullptr;
  });
  return peer;
}

std::filesystem::path ReportFile(const IsolatedUserDirs& dirs) {
  return dirs.data_dir() / "Quelvane" / "Remote Server" / "bugreport.txt";
}

// The relay port must be free, or the test would talk to some other server.
bool RelayPortFree() {
  try {
    PortBlocker probe(kRelayPort);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

TEST(TrayProgramTest, RelaysIntoTheSlotAndEndsInOrderOnSigterm) {
  if (!RelayPortFree()) GTEST_SKIP() << "port 19150 is taken by another process";
  IsolatedUserDirs dirs;
  SlotDrain slot(u"Quelvane\\Messages");
  ASSERT_TRUE(slot.Owns());
  TrayProcess program;
  auto peer = Connect();
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->ReadLine(), "#1: QVRemote 0.1\r\n");
  peer->Send("hello\f");
  EXPECT_EQ(slot.Next(), "hello");
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(ReportFile(dirs)));
}

// Quelvane has stopped reading and a read's worth of form feeds (32768 messages) waits in a
// hand-off: SIGTERM still ends the tray program in order, at once.
TEST(TrayProgramTest, SigtermEndsItWhileTheOwnerHasStoppedReading) {
  if (!RelayPortFree()) GTEST_SKIP() << "port 19150 is taken by another process";
  IsolatedUserDirs dirs;
  SlotDrain slot(u"Quelvane\\Messages");
  ASSERT_TRUE(slot.Owns());
  TrayProcess program;
  auto peer = Connect();
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->ReadLine(), "#1: QVRemote 0.1\r\n");
  slot.Pause();
  peer->Send("hello\f");
  EXPECT_EQ(slot.Next(), "hello");
  peer->Send(std::string(32768, '\f'));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the owner's queue fills
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(ReportFile(dirs)));
}

TEST(TrayProgramTest, BindFailureGoesToTheReportFile) {
  if (!RelayPortFree()) GTEST_SKIP() << "port 19150 is taken by another process";
  IsolatedUserDirs dirs;
  PortBlocker blocker(kRelayPort);
  TrayProcess program;
  const auto file = ReportFile(dirs);
  ASSERT_TRUE(Eventually(
      [&] { return ReadFile(file).find("thread    : main thread (UI)\n") != std::string::npos; }));
  const std::string report = ReadFile(file);
  EXPECT_NE(report.find("exception : qvr::server::BindError\n"), std::string::npos) << report;
  EXPECT_NE(
      report.find("message   : Could not bind socket. Address and port are already in use.\n"),
      std::string::npos);
  // The reporter's dialog is open; the program still ends in order.
  EXPECT_EQ(program.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace qvr::test
