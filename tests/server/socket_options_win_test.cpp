// The settings the server puts on its sockets, as Winsock reports them.
#include <gtest/gtest.h>

#include "server/socket_options.h"
#include "tests/server/server_test_support.h"

namespace qvr::server {
namespace {

// Winsock's getsockopt takes the value as char* and its size as int; starting at -1 makes an
// unread value stand out besides the failed expectation.
int IntOption(SOCKET socket, int level, int name) {
  int value = -1;
  int size = sizeof value;
  EXPECT_EQ(getsockopt(socket, level, name, reinterpret_cast<char*>(&value), &size), 0);
  return value;
}

TEST(SocketOptions, ListeningSocketIsExclusiveAndNeverReusable) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io);
  acceptor.open(asio::ip::tcp::v4());
  PrepareListeningSocket(acceptor);
  EXPECT_EQ(IntOption(acceptor.native_handle(), SOL_SOCKET, SO_REUSEADDR), 0)
      << "on Windows it would let a second copy take the port";
  // Exclusive address use must be on, so no other socket can bind the listener's address while it
  // is open.
  EXPECT_NE(IntOption(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE), 0);
}

TEST(SocketOptions, SecondListenerCannotTakeThePort) {
  asio::io_context io;
  asio::ip::tcp::acceptor first(io);
  first.open(asio::ip::tcp::v4());
  PrepareListeningSocket(first);
  first.bind({asio::ip::address_v4::loopback(), 0});
  first.listen();

  asio::ip::tcp::acceptor second(io);
  second.open(asio::ip::tcp::v4());
  PrepareListeningSocket(second);
  asio::error_code error;
  // The error-code overload lets the refusal be checked rather than thrown; since both listeners
  // were prepared alike, the second must get address_in_use.
  second.bind(first.local_endpoint(), error);
  EXPECT_EQ(error, asio::error::address_in_use);
}

TEST(SocketOptions, AcceptedConnectionKeepsAlive) {
  test::AcceptedConnection connection;
  asio::ip::tcp::socket& accepted = connection.accepted;
  EnableKeepAlive(accepted);
  // Only whether keep-alive is on is checked here; Winsock reports it as nonzero rather than a
  // fixed 1.
  EXPECT_NE(IntOption(accepted.native_handle(), SOL_SOCKET, SO_KEEPALIVE), 0);
}

}  // namespace
}  // namespace qvr::server
