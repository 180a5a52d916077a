// The client's end of the relay connection and the forwarder that writes the frames of the
// messages. Everything here runs on the UI thread and blocks it: connecting, writing. Both
// waits are bounded, and a stop request from another thread ends them at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "client/settings.h"
#include "relay/protocol.h"

namespace qvr::client {

// A failure of the relay connection; what() is the text the user sees.
class RelayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection attempt took longer than the time-out: "Connect timed out."
class ConnectTimeoutError : public RelayError {
 public:
  ConnectTimeoutError();
};

// A failed name lookup, connect or write, or a write that found no room within its time
// ("Socket Error # " + the system's number for a time-out): "Socket Error # " + number + line
// break + the system's description.
class SocketError : public RelayError {
 public:
  SocketError(int number, const std::string& description);
  int number() const { return number_; }

 private:
  int number_;
};

// A failed name lookup reads the same on every platform: Windows' resolver numbers, which no
// system error number of another platform can be mistaken for, with short texts.
struct LookupFailure {
  int number;
  std::string_view text;
};
inline constexpr LookupFailure kHostNotFound{11001, "Host not found."};
inline constexpr LookupFailure kLookupTryAgain{11002, "Name service not reached; try again later."};
inline constexpr LookupFailure kLookupFailed{11003, "The name service failed."};
inline constexpr LookupFailure kNoAddress{11004, "The host name has no IPv4 address."};

// The error for a failed name lookup: one of the four above, or for anything else (out of
// memory, say) the system's own number and text.
SocketError LookupError(const std::error_code& error);

// A stop request ended a wait of the connection (or came before it): the program is ending.
// Not a failure, and nothing the user is shown.
class ForwardingStopped : public std::runtime_error {
 public:
  ForwardingStopped();
};

// How long a write waits for room in the socket when the server has stopped reading.
inline constexpr std::chrono::milliseconds kWriteTimeout{10000};

struct RelayClientOptions {
  std::uint16_t port = relay::kPort;
  std::chrono::milliseconds connect_timeout = relay::kConnectTimeout;
  std::chrono::milliseconds write_timeout = kWriteTimeout;
};

// The relay connection as the forwarder uses it: IPv4 only, never waits for incoming bytes,
// at most one connection at a time. Used on one thread, except Interrupt.
class RelayConnection {
 public:
  explicit RelayConnection(RelayClientOptions options = {});
  ~RelayConnection();
  RelayConnection(const RelayConnection&) = delete;
  RelayConnection& operator=(const RelayConnection&) = delete;

  // Takes in, without waiting, whatever the server sent; an end of stream or a broken
  // connection closes it. True when a connection is open afterwards. A connection that broke
  // otherwise than by the server's closing (no answer from the server's machine within the
  // system's limits) leaves its failure for TakeLoss.
  bool Connected();
  // The failure a connection test found since the last call: written frames may have been
  // lost without a word. Each is given once.
  std::optional<SocketError> TakeLoss();
  // Sets Host, looks the name up (IPv4; a dotted address is used as it is) and connects
  // within ConnectTimeout. Raises RelayError and leaves no connection on failure.
  void Connect(const std::u16string& host);
  // Hands every byte to the socket, in order, waiting for room at most WriteTimeout at a
  // time. Raises SocketError and closes on failure; `handed` then tells how many of the
  // bytes the socket took.
  void Write(std::string_view bytes, std::size_t* handed = nullptr);
  // Closes an open connection; does nothing otherwise.
  void Disconnect();
  // Any thread: ends a waiting Connect or Write at once, and makes every later one fail at
  // once, with ForwardingStopped; the connection is closed. For the program's end.
  void Interrupt();

  const std::u16string& Host() const { return host_; }
  std::uint16_t Port() const { return options_.port; }

 private:
  struct Socket;  // the asio side, kept out of this header

  RelayClientOptions options_;
  std::u16string host_;
  std::unique_ptr<Socket> socket_;
  std::optional<SocketError> loss_;
};

// ForwardMessage's work: the frames of the messages over the one relay connection, with the
// host read from the settings at each connection attempt and at no other time. Messages that
// come in a run (more follow at once) go out together: one connection test and one write.
class Forwarder {
 public:
  // The most a run gathers before it is written, so that a long burst goes out in pieces of
  // this size (plus the message that reached it).
  static constexpr std::size_t kRunLimit = 256 * 1024;

  explicit Forwarder(const Settings& settings, RelayClientOptions options = {});

  // Adds the message's frame to the run. When no more follow (or the run is full): tests the
  // connection, connects when none is open, and writes the run in one write. Filter settings
  // are not consulted.
  // Raises RelayError: the frame at which the failure came is lost, those before it were
  // handed to the socket, and those after it are kept and go out first with the next message,
  // over a new connection. A connection found broken by the test is reported after the run
  // went out over a new one (frames written before may be lost).
  // Raises ForwardingStopped after Interrupt; the run is dropped.
  void ForwardMessage(std::u16string_view text, bool more_follows = false);
  // Closes the relay connection, if one is open. Frames kept after a failure stay kept.
  void Disconnect() { connection_.Disconnect(); }
  // Any thread: see RelayConnection::Interrupt.
  void Interrupt() { connection_.Interrupt(); }
  // Frames kept after a failure, waiting for the next message.
  std::size_t KeptFrames() const { return frame_ends_.size(); }
  // Called after the settings were stored: closes the connection when the host differs
  // from `host_before`, so that the next message goes to the new host. True when it differed.
  bool ApplyHost(std::u16string_view host_before);

  // The host a connection attempt uses now: Host as stored, or "localhost" when empty.
  std::u16string TargetHost() const;

  // The relay connection, for a look at its state.
  RelayConnection& connection() { return connection_; }

 private:
  void WriteRun();
  // After a failure with `handed` bytes of the run taken by the socket: the frame at which it
  // came and those before it leave the run, those after it stay.
  void KeepUnsent(std::size_t handed);

  RelayConnection connection_;
  const Settings& settings_;
  std::string run_;                      // frames gathered for one write
  std::vector<std::size_t> frame_ends_;  // where each frame of run_ ends
};

}  // namespace qvr::client
