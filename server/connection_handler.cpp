#include "server/connection_handler.h"

#include <cstring>
#include <memory>
#include <string>

#include "base/codepage.h"
#include "relay/protocol.h"

namespace qvr::server {

namespace {

// Whether the message made of `carried` and `rest` reads "quit"; only one of four bytes is
// decoded to find out.
bool IsQuit(std::string_view carried, std::string_view rest) {
  if (carried.size() + rest.size() != 4) return false;
  std::string bytes(carried);
  bytes.append(rest);
  return relay::IsQuitCommand(base::AnsiToUtf16(bytes));
}

// Cuts `frames` after a quit message, if one is among them; true then.
bool EndAtQuit(relay::Frames& frames) {
  std::string_view complete = frames.complete;
  std::string_view carried = frames.carried;
  std::size_t offset = 0;
  while (offset < complete.size()) {
    const void* hit =
        std::memchr(complete.data() + offset, relay::kTerminator, complete.size() - offset);
    const std::size_t end =
        hit == nullptr ? complete.size()
                       : static_cast<std::size_t>(static_cast<const char*>(hit) - complete.data());
    if (IsQuit(carried, complete.substr(offset, end - offset))) {
      frames.complete = complete.substr(0, end + 1);
      return true;
    }
    carried = {};
    offset = end + 1;
  }
  return false;
}

}  // namespace

void ServeRelayConnection(TcpConnection& connection, const DeliverMessages& deliver) {
  connection.Write(relay::kGreeting);
  relay::FrameCutter cutter;
  // Left uninitialised: only the pages a read fills ever become resident.
  std::unique_ptr<char[]> buffer(new char[relay::kMaxRead]);
  for (;;) {
    const std::size_t count = connection.ReadSome(buffer.get(), relay::kMaxRead);
    if (count == 0) return;  // the peer, or a stop, closed the connection
    relay::Frames frames;
    bool end = cutter.Cut(std::string_view(buffer.get(), count), frames) ==
               relay::FrameCutter::Status::kOverflow;
    if (EndAtQuit(frames)) end = true;
    if (end) connection.Disconnect();
    const bool taken = frames.empty() || deliver(frames);
    if (end || !taken) return;
  }
}

}  // namespace qvr::server
