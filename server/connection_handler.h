// What the server does on each relay connection, on that connection's own thread.
#pragma once

#include <functional>

#include "relay/frame_cutter.h"
#include "server/tcp_connection.h"

namespace qvr::server {

// Hands the messages of one read to the UI thread and waits; false when they were dropped
// because the server is stopping, which ends the connection; may throw, which ends it too.
// The frames point into the connection's buffers, which stay untouched until it returns.
using DeliverMessages = std::function<bool(relay::Frames frames)>;

// Greets the peer, then reads on: every 0x0C ends a message; the messages one read completes
// are handed on together, in order, as they lie in the read buffer (no copy per message). A
// "quit" message (any letter case) closes the connection at once and is still handed on;
// what followed it in the same read is dropped. A message that grows past the bound closes
// the connection and its bytes are dropped. Returns when the connection is done or its
// messages are no longer taken (the server stops: what the peer sent meanwhile is not read
// on); throws when it fails.
void ServeRelayConnection(TcpConnection& connection, const DeliverMessages& deliver);

}  // namespace qvr::server
