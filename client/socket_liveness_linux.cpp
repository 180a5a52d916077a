#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "client/socket_liveness.h"

namespace qvr::client {

namespace {

// Data unacknowledged for 15 s ends the connection (ETIMEDOUT). An idle connection is probed
// after 10 s, then every 5 s; three unanswered probes end it: at most 25 s.
constexpr unsigned kUnacknowledgedMs = 15000;
constexpr int kIdleSeconds = 10;
constexpr int kProbeIntervalSeconds = 5;
constexpr int kProbes = 3;

void Set(int fd, int level, int option, int value) {
  ::setsockopt(fd, level, option, &value, sizeof value);
}

}  // namespace

void WatchForDeadPeer(asio::ip::tcp::socket& socket) {
  const int fd = socket.native_handle();
  Set(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
  Set(fd, IPPROTO_TCP, TCP_KEEPIDLE, kIdleSeconds);
  Set(fd, IPPROTO_TCP, TCP_KEEPINTVL, kProbeIntervalSeconds);
  Set(fd, IPPROTO_TCP, TCP_KEEPCNT, kProbes);
  Set(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUnacknowledgedMs));
}

}  // namespace qvr::client
