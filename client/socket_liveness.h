// How the relay connection notices a server that vanished without closing (machine off,
// cable pulled): the system gives up on data that stays unacknowledged, and probes an idle
// connection. Both make the connection fail within about 25 s, a write within 15 s.
#pragma once

#include <asio.hpp>

namespace qvr::client {

// Sets the socket's own limits for unacknowledged data and keepalive probes. Best effort: a
// system that lacks one of them keeps its defaults, and the connection works as before.
void WatchForDeadPeer(asio::ip::tcp::socket& socket);

}  // namespace qvr::client
