// asio brings in winsock2.h the way it needs it, through our header.
#include "client/socket_liveness.h"

// The keepalive control; it needs winsock2.h before it.
#include <mstcpip.h>

namespace qvr::client {

namespace {

// Socket options of Windows 10 (1709) and later that MinGW's headers lack; the numbers are
// those of the Windows SDK's ws2ipdef.h. Older systems refuse them, and keep their defaults.
constexpr int kTcpMaxRetransmitSeconds = 5;  // TCP_MAXRT
constexpr int kTcpKeepaliveCount = 16;       // TCP_KEEPCNT

// Data unacknowledged for 15 s ends the connection. An idle connection is probed after 10 s,
// then every 5 s; three unanswered probes end it (older systems send ten).
constexpr DWORD kMaxRetransmitSeconds = 15;
constexpr ULONG kIdleMs = 10000;
constexpr ULONG kProbeIntervalMs = 5000;
constexpr DWORD kProbes = 3;

}  // namespace

void WatchForDeadPeer(asio::ip::tcp::socket& socket) {
  const SOCKET handle = socket.native_handle();
  tcp_keepalive keepalive{1, kIdleMs, kProbeIntervalMs};
  DWORD returned = 0;
  WSAIoctl(handle, SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned, nullptr,
           nullptr);
  const DWORD probes = kProbes;
  setsockopt(handle, IPPROTO_TCP, kTcpKeepaliveCount, reinterpret_cast<const char*>(&probes),
             sizeof probes);
  const DWORD seconds = kMaxRetransmitSeconds;
  setsockopt(handle, IPPROTO_TCP, kTcpMaxRetransmitSeconds, reinterpret_cast<const char*>(&seconds),
             sizeof seconds);
}

}  // namespace qvr::client
