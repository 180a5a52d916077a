// A server whose machine stops answering (every packet of the connection dropped, as when the
// cable is pulled): the client's connection is given up by the system's limits, the next
// message goes out over a new connection, and the failure is reported once. Runs in a child
// process inside a network namespace of its own, with an nftables rule there; needs root.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "client/forwarder.h"
#include "tests/client/forwarder_test_server.h"
#include "tests/support/socket_texts.h"

namespace qvr::client {
namespace {

using namespace std::chrono_literals;

// What the child found, as its exit status; 0 when everything held.
enum Outcome {
  kHeld = 0,
  kFirstNotArrived = 10,
  kCutFailed,
  kNotGivenUp,
  kNoReport,
  kWrongReport,
  kThirdNotArrived,
  kReportedTwice,
  kNoNamespace = 77,
};

int RunQuietly(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str());
}

Outcome Scenario() {
  if (::unshare(CLONE_NEWNET) != 0 || RunQuietly("ip link set lo up") != 0) return kNoNamespace;
  test::ForwarderTestServer server;
  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  Forwarder forwarder(settings, RelayClientOptions{.port = server.port()});
  forwarder.ForwardMessage(u"first");
  if (server.WaitForBytes(0, 6) != "first\x0C") return kFirstNotArrived;

  const std::string port = std::to_string(server.port());
  if (RunQuietly("nft add table inet cut") != 0 ||
      RunQuietly("nft add chain inet cut c '{ type filter hook input priority 0; }'") != 0 ||
      RunQuietly("nft add rule inet cut c tcp dport " + port + " drop") != 0 ||
      RunQuietly("nft add rule inet cut c tcp sport " + port + " drop") != 0) {
    return kCutFailed;
  }
  forwarder.ForwardMessage(u"second");  // the socket takes it; nothing acknowledges it
  // Looked at as the connection test does before each message, for at most a minute.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (forwarder.connection().Connected()) {
    if (std::chrono::steady_clock::now() > deadline) return kNotGivenUp;
    std::this_thread::sleep_for(500ms);
  }
  RunQuietly("nft delete table inet cut");

  try {
    forwarder.ForwardMessage(u"third");
    return kNoReport;
  } catch (const RelayError& error) {
    if (error.what() != test::TimedOutText()) return kWrongReport;
  }
  if (server.WaitForBytes(1, 6) != "third\x0C") return kThirdNotArrived;
  try {
    forwarder.ForwardMessage(u"fourth");
  } catch (const RelayError&) {
    return kReportedTwice;
  }
  return kHeld;
}

TEST(ForwarderDeadPeer, AServerThatStopsAnsweringIsGivenUpAndReportedOnce) {
  if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
  if (RunQuietly("command -v nft") != 0 || RunQuietly("command -v ip") != 0) {
    GTEST_SKIP() << "needs nft and ip";
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(Scenario());
  int status = 0;
  // The child bounds its own waits (a minute at most); this only collects it.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kHeld);
}

}  // namespace
}  // namespace qvr::client
