// The forwarder against a real server on loopback: bytes on the wire, connection reuse and
// renewal, and the texts of every kind of failure.
#include "client/forwarder.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/forwarder_test_server.h"
#include "tests/support/socket_texts.h"
#include "tests/support/wine.h"

namespace qvr::client {
namespace {

using asio::ip::tcp;
using test::ForwarderTestServer;
using namespace std::chrono_literals;

// Raises and returns the error that `call` raised, failing the test when it raised none.
template <typename Call>
std::string ErrorTextOf(Call call) {
  try {
    call();
  } catch (const RelayError& error) {
    return error.what();
  }
  ADD_FAILURE() << "no RelayError raised";
  return {};
}

class ForwarderTest : public ::testing::Test {
 protected:
  ForwarderTest() { settings.SetHost(u"127.0.0.1"); }

  client::Settings settings;
  ForwarderTestServer server;
  Forwarder forwarder{settings, RelayClientOptions{.port = server.port()}};
};

struct WireCase {
  const char* name;
  std::u16string text;
  std::string bytes;
};

void PrintTo(const WireCase& c, std::ostream* out) {
  *out << c.name;
}

class ForwarderWireTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(ForwarderWireTest, SendsTheCodePageBytesAndOneFormFeed) {
  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  ForwarderTestServer server;
  Forwarder forwarder(settings, RelayClientOptions{.port = server.port()});

  forwarder.ForwardMessage(GetParam().text);

  EXPECT_EQ(server.WaitForBytes(0, GetParam().bytes.size()), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, ForwarderWireTest,
    ::testing::Values(WireCase{"Ascii", u"abc", "\x61\x62\x63\x0C"}, WireCase{"Empty", u"", "\x0C"},
                      WireCase{"FormFeedInside", u"A\fB",
                               "A\x0C"
                               "B\x0C"},
                      WireCase{"Latin1", u"Gr\u00FC\u00DFe", "\x47\x72\xFC\xDF\x65\x0C"},
                      WireCase{"OutsideCodePage", u"\u4E2D\u20AC", "?\x80\x0C"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForwarderTest, ReusesOneConnectionForEveryMessage) {
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string text = "message " + std::to_string(i);
    forwarder.ForwardMessage(std::u16string(text.begin(), text.end()));
    expected += text + '\x0C';
  }

  EXPECT_EQ(server.WaitForBytes(0, expected.size()), expected);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

// A run (more follow at once) is gathered and goes out with its last message, over one
// connection, the same bytes in the same order as one write per message would give.
TEST_F(ForwarderTest, ARunGoesOutWithItsLastMessageWholeAndInOrder) {
  forwarder.ForwardMessage(u"a", /*more_follows=*/true);
  forwarder.ForwardMessage(u"", /*more_follows=*/true);
  EXPECT_EQ(server.ConnectionCount(), 0u);  // nothing tested, connected or written yet
  forwarder.ForwardMessage(u"b\fc");
  EXPECT_EQ(server.WaitForBytes(0, 7),
            "a\x0C"
            "\x0C"
            "b\x0C"
            "c\x0C");

  forwarder.ForwardMessage(u"alone");
  EXPECT_EQ(server.WaitForBytes(0, 13), std::string("a\x0C\x0C"
                                                    "b\x0C"
                                                    "c\x0C"
                                                    "alone\x0C"));
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

// A long burst is written in pieces of the run limit, so it neither waits for its end nor
// gathers it all in memory.
TEST_F(ForwarderTest, ALongRunIsWrittenInPiecesInOrder) {
  const std::size_t count = 3 * Forwarder::kRunLimit / 1000;
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text = std::to_string(i);
    text.resize(999, '.');
    forwarder.ForwardMessage(std::u16string(text.begin(), text.end()), /*more_follows=*/true);
    expected += text + '\x0C';
  }
  // The last message has not come: two full pieces are written, whole frames in order.
  const std::size_t piece = (Forwarder::kRunLimit / 1000 + 1) * 1000;
  EXPECT_EQ(server.WaitForBytes(0, 2 * piece) == expected.substr(0, 2 * piece), true);

  forwarder.ForwardMessage(u"end");
  expected += "end\x0C";
  EXPECT_EQ(server.WaitForBytes(0, expected.size()) == expected, true);
}

TEST_F(ForwarderTest, AFrameLargerThanTheSocketBuffersWaitsForRoomAndArrivesWhole) {
  const std::u16string big(16 << 20, u'y');

  forwarder.ForwardMessage(big);
  forwarder.ForwardMessage(u"next");

  const std::string expected = std::string(big.size(), 'y') + "\x0C" + "next\x0C";
  EXPECT_EQ(server.WaitForBytes(0, expected.size()) == expected, true);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST_F(ForwarderTest, OpensNoConnectionBeforeTheFirstMessage) {
  EXPECT_FALSE(forwarder.connection().Connected());
  forwarder.ForwardMessage(u"x");
  EXPECT_TRUE(server.WaitForConnections(1));
  EXPECT_TRUE(forwarder.connection().Connected());
}

class ForwarderServerCloseTest : public ForwarderTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(ForwarderServerCloseTest, NoticesTheClosedConnectionAndSendsOverANewOne) {
  forwarder.ForwardMessage(u"one");
  ASSERT_EQ(server.WaitForBytes(0, 4), "one\x0C");

  server.Close(0, /*reset=*/GetParam());
  forwarder.ForwardMessage(u"two");

  EXPECT_EQ(server.WaitForBytes(1, 4), "two\x0C");
  EXPECT_EQ(server.ConnectionCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(OrderlyOrReset, ForwarderServerCloseTest, ::testing::Bool());

TEST_F(ForwarderTest, WriteFailureLosesTheMessageAndTheNextOneReconnects) {
  ForwarderTestServer holding({.hold_first = true});
  Forwarder writer(settings, RelayClientOptions{.port = holding.port()});
  // Far more than the socket buffers hold, so the write is still going when the reset comes.
  const std::u16string big(32 << 20, u'x');
  std::thread resetter([&] {
    if (holding.WaitForConnections(1)) holding.Close(0, /*reset=*/true);
  });

  const std::string text = ErrorTextOf([&] { writer.ForwardMessage(big); });
  resetter.join();

  EXPECT_EQ(text.rfind("Socket Error # ", 0), 0u) << text;
  EXPECT_FALSE(writer.connection().Connected());
  writer.ForwardMessage(u"after");
  EXPECT_EQ(holding.WaitForBytes(1, 6), "after\x0C");
}

// A server that accepts but stops reading: the write gives up when no room came within its
// time, with the system's text for a time-out; the next message connects anew.
TEST_F(ForwarderTest, WriteToAServerThatStopsReadingFailsAndTheNextMessageConnectsAnew) {
  ForwarderTestServer holding({.hold_first = true});
  RelayClientOptions options{.port = holding.port()};
  options.write_timeout = 500ms;
  Forwarder writer(settings, options);
  const std::u16string big(32 << 20, u'x');

  EXPECT_EQ(ErrorTextOf([&] { writer.ForwardMessage(big); }), qvr::test::TimedOutText());
  EXPECT_FALSE(writer.connection().Connected());

  writer.ForwardMessage(u"after");
  EXPECT_EQ(holding.WaitForBytes(1, 6), "after\x0C");
}

// Frames still in the socket of a connection given up on must not reach the server once it
// reads again, after what the next connection brought: the server sees a reset, never the
// rest of the stream and an orderly end.
TEST(ForwarderAbandonTest, AConnectionGivenUpOnDropsWhatItsSocketStillHolds) {
  QVR_SKIP_UNDER_WINE(qvr::test::kWineAbortiveClose);
  asio::io_context io;
  tcp::acceptor listener(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  RelayClientOptions options{.port = listener.local_endpoint().port()};
  options.write_timeout = 300ms;
  Forwarder writer(settings, options);
  const std::u16string big(16 << 20, u'x');
  std::thread writing([&] { EXPECT_THROW(writer.ForwardMessage(big), SocketError); });
  tcp::socket accepted(io);
  listener.accept(accepted);
  writing.join();

  std::vector<char> buffer(1 << 16);
  std::size_t read = 0;
  asio::error_code end;
  while (!end && read <= big.size()) read += accepted.read_some(asio::buffer(buffer), end);
  EXPECT_EQ(end, asio::error::connection_reset) << end.message();
  EXPECT_LT(read, big.size() + 1);
}

// A stop request from another thread ends a write that waits for room, quietly (the write's
// own time-out, 10 s, would raise a SocketError instead), and every later one at once.
TEST_F(ForwarderTest, InterruptEndsAWaitingWriteQuietlyAndRefusesLaterOnes) {
  ForwarderTestServer holding({.hold_first = true});
  Forwarder writer(settings, RelayClientOptions{.port = holding.port()});
  const std::u16string big(32 << 20, u'x');
  std::thread stopper([&] {
    if (holding.WaitForConnections(1)) std::this_thread::sleep_for(300ms);
    writer.Interrupt();
  });

  EXPECT_THROW(writer.ForwardMessage(big), ForwardingStopped);
  stopper.join();
  EXPECT_FALSE(writer.connection().Connected());
  EXPECT_THROW(writer.ForwardMessage(u"later"), ForwardingStopped);
  EXPECT_EQ(holding.ConnectionCount(), 1u);
}

// A failure inside a run loses the message at which it came; the messages behind it, which
// never reached the socket, are kept and go out first with the next message.
TEST(ForwarderFailureTest, FailedRunKeepsTheMessagesBehindTheFailingOneForTheNext) {
  const std::uint16_t port = test::UnusedPort();
  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  Forwarder forwarder(settings, RelayClientOptions{.port = port});

  forwarder.ForwardMessage(u"lost", /*more_follows=*/true);
  forwarder.ForwardMessage(u"kept", /*more_follows=*/true);
  EXPECT_EQ(ErrorTextOf([&] { forwarder.ForwardMessage(u"kept too"); }),
            qvr::test::RefusedConnectionText());
  EXPECT_EQ(forwarder.KeptFrames(), 2u);

  ForwarderTestServer server({.port = port});
  forwarder.ForwardMessage(u"next");
  EXPECT_EQ(server.WaitForBytes(0, 19), "kept\x0Ckept too\x0Cnext\x0C");
  EXPECT_EQ(forwarder.KeptFrames(), 0u);
}

TEST(ForwarderFailureTest, RefusedConnectionRaisesTheSystemTextAndTheNextMessageRetries) {
  const std::uint16_t port = test::UnusedPort();
  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  Forwarder forwarder(settings, RelayClientOptions{.port = port});

  EXPECT_EQ(ErrorTextOf([&] { forwarder.ForwardMessage(u"lost"); }),
            qvr::test::RefusedConnectionText());
  EXPECT_FALSE(forwarder.connection().Connected());

  ForwarderTestServer server({.port = port});
  forwarder.ForwardMessage(u"found");
  EXPECT_EQ(server.WaitForBytes(0, 6), "found\x0C");
}

// A listener with a full backlog that never accepts: the system drops further SYNs, so a
// connection attempt to it neither succeeds nor fails until its own time-out.
class UnansweringListener {
 public:
  UnansweringListener() {
    acceptor_.open(tcp::v4());
    acceptor_.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    acceptor_.listen(0);
    for (int i = 0; i < 8; ++i) {
      auto& filler = fillers_.emplace_back(std::make_unique<tcp::socket>(io_));
      filler->async_connect(endpoint(), [](const asio::error_code&) {});
    }
    io_.run_for(200ms);
  }
  tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::vector<std::unique_ptr<tcp::socket>> fillers_;
};

TEST(ForwarderFailureTest, ConnectGivesUpAfterTheTimeOut) {
  UnansweringListener full;
  const auto target = full.endpoint();

  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  RelayClientOptions options{.port = target.port()};
  options.connect_timeout = 300ms;
  Forwarder forwarder(settings, options);

  EXPECT_EQ(ErrorTextOf([&] { forwarder.ForwardMessage(u"lost"); }), "Connect timed out.");
  EXPECT_FALSE(forwarder.connection().Connected());
}

// A stop request also ends a connection attempt that waits for its time-out.
TEST(ForwarderFailureTest, InterruptEndsAWaitingConnectQuietly) {
  UnansweringListener full;
  const auto target = full.endpoint();

  client::Settings settings;
  settings.SetHost(u"127.0.0.1");
  Forwarder forwarder(settings, RelayClientOptions{.port = target.port()});  // 10 s
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    forwarder.Interrupt();
  });
  EXPECT_THROW(forwarder.ForwardMessage(u"lost"), ForwardingStopped);
  stopper.join();
  EXPECT_FALSE(forwarder.connection().Connected());
}

// A name the resolver refuses by itself, so the answer does not depend on a name server.
constexpr std::u16string_view kUnknownHost = u"qvremote relay.invalid";
constexpr std::string_view kHostNotFoundText = "Socket Error # 11001\nHost not found.";

TEST(ForwarderFailureTest, UnknownHostRaisesHostNotFound) {
  client::Settings settings;
  settings.SetHost(std::u16string(kUnknownHost));
  Forwarder forwarder(settings);

  EXPECT_EQ(ErrorTextOf([&] { forwarder.ForwardMessage(u"lost"); }), kHostNotFoundText);
  EXPECT_EQ(forwarder.connection().Host(), kUnknownHost);
}

TEST(ForwarderFailureTest, LookupFailuresCarryNumbersNoSystemErrorHas) {
  const struct {
    asio::error_code error;
    std::string text;
  } cases[] = {
      {asio::error::host_not_found, "Socket Error # 11001\nHost not found."},
      {asio::error::host_not_found_try_again,
       "Socket Error # 11002\nName service not reached; try again later."},
      {asio::error::no_recovery, "Socket Error # 11003\nThe name service failed."},
      {asio::error::no_data, "Socket Error # 11004\nThe host name has no IPv4 address."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupError(c.error).what(), c.text) << c.error.message();
  }
  // Anything else is the system's own failure, with its own number.
  const asio::error_code memory = asio::error::no_memory;
  EXPECT_EQ(LookupError(memory).number(), memory.value());
}

TEST_F(ForwarderTest, EmptyHostConnectsToLocalhost) {
  settings.SetHost(u"");

  forwarder.ForwardMessage(u"abc");

  EXPECT_EQ(server.WaitForBytes(0, 4), "abc\x0C");
  EXPECT_EQ(forwarder.connection().Host(), u"localhost");
}

TEST_F(ForwarderTest, HostIsUsedExactlyAsStoredBlanksIncluded) {
  settings.SetHost(u" localhost ");

  const std::string text = ErrorTextOf([&] { forwarder.ForwardMessage(u"lost"); });

  EXPECT_EQ(text.rfind("Socket Error # ", 0), 0u) << text;
  EXPECT_EQ(forwarder.connection().Host(), u" localhost ");
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(ForwarderTest, HostWithAZeroCharacterIsNotCutShortButNotFound) {
  // Cut at the zero, the name would be the test server's own address.
  settings.SetHost(std::u16string(u"127.0.0.1\0x", 11));

  EXPECT_EQ(ErrorTextOf([&] { forwarder.ForwardMessage(u"lost"); }), kHostNotFoundText);
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(ForwarderTest, ChangedHostAppliesFromTheNextConnectionOn) {
  forwarder.ForwardMessage(u"one");
  settings.SetHost(std::u16string(kUnknownHost));

  forwarder.ForwardMessage(u"two");  // the open connection stays in use
  ASSERT_EQ(server.WaitForBytes(0, 8), "one\x0Ctwo\x0C");

  server.Close(0);
  EXPECT_EQ(ErrorTextOf([&] { forwarder.ForwardMessage(u"three"); }), kHostNotFoundText);
}

TEST_F(ForwarderTest, ApplyHostClosesTheConnectionOnlyWhenTheHostChanged) {
  forwarder.ForwardMessage(u"one");
  ASSERT_TRUE(server.WaitForConnections(1));

  EXPECT_FALSE(forwarder.ApplyHost(u"127.0.0.1"));
  forwarder.ForwardMessage(u"two");
  EXPECT_EQ(server.WaitForBytes(0, 8), "one\x0Ctwo\x0C");

  settings.SetHost(u"localhost");
  EXPECT_TRUE(forwarder.ApplyHost(u"127.0.0.1"));
  EXPECT_TRUE(server.WaitForPeerClose(0));
  forwarder.ForwardMessage(u"three");
  EXPECT_EQ(server.WaitForBytes(1, 6), "three\x0C");
  EXPECT_EQ(forwarder.connection().Host(), u"localhost");
}

TEST_F(ForwarderTest, DisconnectDeliversEverythingWrittenAndClosesOnce) {
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    forwarder.ForwardMessage(u"frame");
    expected += "frame\x0C";
  }

  forwarder.Disconnect();
  forwarder.Disconnect();  // nothing open: nothing happens

  EXPECT_TRUE(server.WaitForPeerClose(0));
  EXPECT_EQ(server.Bytes(0), expected);
  EXPECT_FALSE(forwarder.connection().Connected());
}

TEST_F(ForwarderTest, FilterSettingsAreNotConsulted) {
  settings.SetFilterMessage(false);
  settings.SetFilterPresenterSetPage(false);

  forwarder.ForwardMessage(u"<QuelvaneIPC/>");

  EXPECT_EQ(server.WaitForBytes(0, 15), "<QuelvaneIPC/>\x0C");
}

}  // namespace
}  // namespace qvr::client
