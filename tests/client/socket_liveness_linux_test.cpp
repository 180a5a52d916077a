// The limits that make a connection to a vanished server fail: the system must give up on it
// within 30 s, whether frames wait unacknowledged or the connection is idle.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <asio.hpp>

#include "client/socket_liveness.h"

namespace qvr::client {
namespace {

int Option(asio::ip::tcp::socket& socket, int level, int option) {
  int value = -1;
  socklen_t size = sizeof value;
  EXPECT_EQ(::getsockopt(socket.native_handle(), level, option, &value, &size), 0);
  return value;
}

TEST(SocketLiveness, AVanishedPeerIsGivenUpWithinThirtySeconds) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io, asio::ip::tcp::v4());
  ASSERT_EQ(Option(socket, SOL_SOCKET, SO_KEEPALIVE), 0);  // the system's default: off

  WatchForDeadPeer(socket);

  const int unacknowledged_ms = Option(socket, IPPROTO_TCP, TCP_USER_TIMEOUT);
  EXPECT_GT(unacknowledged_ms, 0);
  EXPECT_LE(unacknowledged_ms, 30000);
  EXPECT_EQ(Option(socket, SOL_SOCKET, SO_KEEPALIVE), 1);
  const int idle_s = Option(socket, IPPROTO_TCP, TCP_KEEPIDLE);
  const int interval_s = Option(socket, IPPROTO_TCP, TCP_KEEPINTVL);
  const int probes = Option(socket, IPPROTO_TCP, TCP_KEEPCNT);
  EXPECT_LE(idle_s + interval_s * probes, 30);
}

}  // namespace
}  // namespace qvr::client
