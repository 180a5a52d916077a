// Binding, restarting and stopping the server.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "relay/protocol.h"
#include "server/server_core.h"
#include "server/tcp_server.h"
#include "tests/server/server_test_support.h"
#include "tests/support/counting_dispatcher.h"
#include "tests/support/socket_texts.h"

namespace qvr::server {
namespace {

using test::RecordingSlots;
using test::TestClient;
using test::UiThread;

// Binds like a plain program would, without address reuse; true when the bind worked.
bool PlainBindWorks(const asio::ip::address& address, std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  const asio::ip::tcp::endpoint endpoint(address, port);
  acceptor.open(endpoint.protocol());
  if (address.is_v6()) acceptor.set_option(asio::ip::v6_only(true));
  asio::error_code error;
  acceptor.bind(endpoint, error);
  return !error;
}

TcpServer::ExecuteHandler Greeter() {
  return [](TcpConnection& connection) {
    connection.Write(relay::kGreeting);
    char byte;
    while (connection.ReadSome(&byte, 1) != 0) {
    }
  };
}

TEST(ServerBinding, FailedActivationLeavesNothingBound) {
  // Take the IPv6 side only, so that the IPv4 bind succeeds before the IPv6 one fails.
  asio::io_context io;
  asio::ip::tcp::acceptor v6_holder(io);
  asio::error_code error;
  v6_holder.open(asio::ip::tcp::v6(), error);
  if (error) GTEST_SKIP() << "no IPv6 here";
  v6_holder.set_option(asio::ip::v6_only(true));
  v6_holder.bind({asio::ip::address_v6::any(), 0}, error);
  if (error) GTEST_SKIP() << "no IPv6 address to bind: " << error.message();
  v6_holder.listen();
  const std::uint16_t port = v6_holder.local_endpoint().port();
  if (!PlainBindWorks(asio::ip::address_v4::any(), port)) GTEST_SKIP() << "port taken on IPv4";

  TcpServer server(port, Greeter());
  try {
    server.Activate();
    FAIL() << "bound although the IPv6 side is taken";
  } catch (const BindError& e) {
    EXPECT_STREQ(e.what(), "Could not bind socket. Address and port are already in use.");
  }
  EXPECT_FALSE(server.Active());
  EXPECT_TRUE(PlainBindWorks(asio::ip::address_v4::any(), port)) << "the IPv4 side stayed bound";
}

TEST(ServerBinding, RestartBindsWhileOldConnectionsLinger) {
  TcpServer first(0, [](TcpConnection& connection) {
    connection.Write(relay::kGreeting);
    connection.Disconnect();  // the server closes first, so its side waits in TIME_WAIT
  });
  first.Activate();
  const std::uint16_t port = first.Port();
  for (int i = 0; i < 3; ++i) {
    TestClient client(port);
    EXPECT_EQ(client.ReadUntilClosed(), std::string(relay::kGreeting));
  }
  ASSERT_TRUE(test::Eventually([&] { return first.ConnectionCount() == 0; }));
  first.Stop();
  if (qvr::test::LingeringConnectionsBlockPlainBind()) {
    ASSERT_FALSE(PlainBindWorks(asio::ip::address_v4::any(), port))
        << "no connection lingers, so this test would prove nothing";
  }

  TcpServer second(port, Greeter());
  second.Activate();
  TestClient client(port);
  EXPECT_EQ(client.ReadExactly(relay::kGreeting.size()), std::string(relay::kGreeting));
}

TEST(ServerBinding, SecondRunningServerCannotBindDespiteAddressReuse) {
  TcpServer first(0, Greeter());
  first.Activate();
  TcpServer second(first.Port(), Greeter());
  EXPECT_THROW(second.Activate(), BindError);
  TestClient client(first.Port());
  EXPECT_EQ(client.ReadExactly(relay::kGreeting.size()), std::string(relay::kGreeting));
}

// How a connection ends decides what is said about it: the peer's orderly close and a reset
// are ordinary ends and leave no trace; anything else its handler throws ends only that
// connection, and its cause is written to standard error.
struct ConnectionEndCase {
  const char* name;
  bool reset;           // the peer resets instead of closing in order
  bool handler_throws;  // the handler fails with an exception of its own after the first byte
  const char* said;     // what standard error must hold afterwards ("" for nothing)
};

class ConnectionEnd : public ::testing::TestWithParam<ConnectionEndCase> {};

TEST_P(ConnectionEnd, OnlyAnUnexpectedFailureIsReportedAndTheServerServesOn) {
  const ConnectionEndCase& c = GetParam();
  std::atomic<int> ended{0};
  TcpServer server(0, [&](TcpConnection& connection) {
    struct Count {
      std::atomic<int>& ended;
      ~Count() { ++ended; }
    } count{ended};
    connection.Write(relay::kGreeting);
    char byte;
    while (connection.ReadSome(&byte, 1) != 0) {
      if (c.handler_throws) throw std::logic_error("the handler broke");
    }
  });
  server.Activate();
  testing::internal::CaptureStderr();
  {
    TestClient client(server.Port());
    client.ReadExactly(relay::kGreeting.size());
    client.Send("x");
    if (c.reset) {
      client.Reset();
    } else if (!c.handler_throws) {
      client.Close();
    } else {
      client.ReadUntilClosed();
    }
  }
  const bool ended_in_time = test::Eventually([&] { return ended.load() == 1; });
  const bool gone = test::Eventually([&] { return server.ConnectionCount() == 0; });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended_in_time);
  ASSERT_TRUE(gone);
  if (*c.said == '\0') {
    EXPECT_EQ(said, "");
  } else {
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  TestClient next(server.Port());
  EXPECT_EQ(next.ReadExactly(relay::kGreeting.size()), std::string(relay::kGreeting));
}

INSTANTIATE_TEST_SUITE_P(Ways, ConnectionEnd,
                         ::testing::Values(ConnectionEndCase{"OrderlyClose", false, false, ""},
                                           ConnectionEndCase{"Reset", true, false, ""},
                                           ConnectionEndCase{
                                               "HandlerThrows", false, true,
                                               "QVRemoteServer: a connection ended on an error: "
                                               "the handler broke"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerCore, NeedsAThreadWithADispatcher) {
  RecordingSlots slots;
  std::thread no_loop([&] {
    EXPECT_THROW(ServerCore(ServerCoreOptions{0, &slots, nullptr}), std::logic_error);
  });
  no_loop.join();
}

TEST(ServerCore, WriterOpensNothingUntilAWrite) {
  RecordingSlots slots;
  UiThread ui;
  auto core = test::ListeningCore(ui, {.port = 0, .slots = &slots});
  EXPECT_TRUE(slots.OpenedNames().empty());
  ui.Call([&] { core->SendCommand(u"After", u"", u""); });
  ASSERT_EQ(slots.Messages().size(), 1u);
  EXPECT_NE(slots.Messages()[0].find("<After "), std::string::npos);
  ui.Call([&] { core.reset(); });
}

TEST(ServerExit, StopsWhileConnectionsWaitMidHandOffAndDropsTheirMessages) {
  RecordingSlots slots;
  UiThread ui;
  qvr::test::CountingDispatcher counting(ui.loop());
  auto core = test::ListeningCore(ui, {.port = 0, .slots = &slots, .ui = &counting});
  const std::uint16_t port = core->ListeningPort();
  constexpr int kEach = 100;
  std::vector<std::unique_ptr<TestClient>> handing_off;
  std::vector<std::unique_ptr<TestClient>> mid_message;
  std::vector<std::unique_ptr<TestClient>> idle;
  for (int i = 0; i < kEach; ++i) {
    for (auto* group : {&handing_off, &mid_message, &idle}) {
      group->push_back(std::make_unique<TestClient>(port));
      group->back()->ReadExactly(relay::kGreeting.size());
    }
  }

  // The UI thread is busy until the test lets it go on to exit; the hand-offs queue behind.
  std::promise<void> busy;
  std::promise<void> go;
  auto exited = std::async(std::launch::async, [&] {
    ui.Call([&] {
      busy.set_value();
      go.get_future().wait();
      core->Stop();
      core.reset();
    });
  });
  busy.get_future().wait();  // every hand-off from here on queues behind the exit
  for (auto& client : handing_off) client->Send("late\x0C");
  for (auto& client : mid_message) client->Send("unfinished");
  // One task on the UI thread takes the waiting hand-offs in turn.
  ASSERT_TRUE(test::Eventually([&] { return core->WaitingHandOffs() == kEach; }));
  EXPECT_EQ(counting.posted, 1);
  go.set_value();
  ASSERT_EQ(exited.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "exit is stuck";
  exited.get();
  ui.Call([] {});  // the dropped hand-offs have had their turn on the UI thread
  EXPECT_TRUE(slots.Messages().empty());
  for (auto* group : {&handing_off, &mid_message, &idle}) {
    for (auto& client : *group) EXPECT_EQ(client->ReadUntilClosed(), "");
  }
}

}  // namespace
}  // namespace qvr::server
