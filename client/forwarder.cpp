#include "client/forwarder.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "base/codepage.h"
#include "client/socket_error_text.h"
#include "client/socket_liveness.h"

namespace qvr::client {

namespace {

using asio::ip::tcp;

// How much the connection test takes in at most before it answers; the server sends one
// line, so only a foreign peer could ever reach this.
constexpr std::size_t kTakeInLimit = 1 << 20;
// How long closing waits for a greeting that has not arrived yet.
constexpr std::chrono::milliseconds kGreetingWait{1000};

SocketError ToSocketError(const asio::error_code& error) {
  return SocketError(error.value(), SocketErrorDescription(error));
}

SocketError ToSocketError(const LookupFailure& failure) {
  return SocketError(failure.number, std::string(failure.text));
}

[[noreturn]] void Throw(const LookupFailure& failure) {
  throw ToSocketError(failure);
}

bool WouldBlock(const asio::error_code& error) {
  return error == asio::error::would_block || error == asio::error::try_again;
}

}  // namespace

SocketError LookupError(const std::error_code& error) {
  if (error == asio::error::host_not_found) return ToSocketError(kHostNotFound);
  if (error == asio::error::host_not_found_try_again) return ToSocketError(kLookupTryAgain);
  if (error == asio::error::no_recovery) return ToSocketError(kLookupFailed);
  if (error == asio::error::no_data) return ToSocketError(kNoAddress);
  return ToSocketError(error);
}

ConnectTimeoutError::ConnectTimeoutError() : RelayError("Connect timed out.") {}

SocketError::SocketError(int number, const std::string& description)
    : RelayError("Socket Error # " + std::to_string(number) + "\n" + description),
      number_(number) {}

ForwardingStopped::ForwardingStopped() : std::runtime_error("forwarding stopped") {}

// The socket lives in non-blocking mode once connected, so that the connection test never
// waits. The waits (connect, room to write, the greeting) run the io_context up to a
// deadline; Interrupt stops it from another thread, which ends such a wait at once.
struct RelayConnection::Socket {
  using Clock = std::chrono::steady_clock;
  enum class Wait { kReady, kTimedOut, kStopped };

  asio::io_context io{1};
  tcp::socket socket{io};
  std::size_t received = 0;  // bytes taken in on this connection
  std::atomic<bool> stop_requested{false};

  tcp::endpoint Resolve(const std::string& host, std::uint16_t port) {
    asio::error_code error;
    const auto address = asio::ip::make_address_v4(host, error);
    if (!error) return {address, port};
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(tcp::v4(), host, std::to_string(port),
                                          tcp::resolver::numeric_service, error);
    if (error) throw LookupError(error);
    if (results.empty()) Throw(kNoAddress);
    return results.begin()->endpoint();
  }

  // Runs the one pending operation until it completes, the deadline passes or a stop request
  // comes; an unfinished one is cancelled and its end awaited. `done` is set by the
  // operation's handler; shared, so that a handler run late still finds it.
  Wait RunUntil(const std::shared_ptr<bool>& done, Clock::time_point deadline) {
    io.restart();
    if (!stop_requested.load()) io.run_until(deadline);
    if (*done) return Wait::kReady;
    asio::error_code ignored;
    socket.cancel(ignored);
    io.restart();
    io.run();
    return stop_requested.load() ? Wait::kStopped : Wait::kTimedOut;
  }

  void ConnectWithin(const tcp::endpoint& endpoint, std::chrono::milliseconds timeout) {
    if (stop_requested.load()) throw ForwardingStopped();
    asio::error_code error;
    socket.open(tcp::v4(), error);
    if (error) throw ToSocketError(error);
    socket.set_option(tcp::no_delay(true), error);
    WatchForDeadPeer(socket);
    auto done = std::make_shared<bool>(false);
    auto result = std::make_shared<asio::error_code>();
    socket.async_connect(endpoint, [done, result](const asio::error_code& e) {
      *done = true;
      *result = e;
    });
    switch (RunUntil(done, Clock::now() + timeout)) {
      case Wait::kReady:
        break;
      case Wait::kTimedOut:
        Close();
        throw ConnectTimeoutError();
      case Wait::kStopped:
        Close();
        throw ForwardingStopped();
    }
    if (*result) {
      Close();
      throw ToSocketError(*result);
    }
    received = 0;
    socket.non_blocking(true, error);
    if (error) {
      Close();
      throw ToSocketError(error);
    }
  }

  // False when the connection ended or broke; `failure` then holds why (eof for an orderly
  // end).
  bool TakeIn(asio::error_code& failure) {
    std::array<char, 4096> scratch;
    std::size_t taken = 0;
    while (taken < kTakeInLimit) {
      asio::error_code error;
      const std::size_t size = socket.read_some(asio::buffer(scratch), error);
      taken += size;
      received += size;
      if (WouldBlock(error)) return true;
      if (error) {
        failure = error;
        return false;
      }
    }
    return true;
  }

  bool TakeIn() {
    asio::error_code ignored;
    return TakeIn(ignored);
  }

  // Waits for room to write, at most until `deadline`.
  Wait AwaitRoom(Clock::time_point deadline) {
    auto done = std::make_shared<bool>(false);
    socket.async_wait(tcp::socket::wait_write, [done](const asio::error_code&) { *done = true; });
    return RunUntil(done, deadline);
  }

  void Write(std::string_view bytes, std::size_t& handed, std::chrono::milliseconds timeout) {
    handed = 0;
    if (stop_requested.load()) Stop();
    while (handed < bytes.size()) {
      asio::error_code error;
      handed += socket.send(asio::buffer(bytes.substr(handed)), 0, error);
      if (error && !WouldBlock(error)) Fail(error);
      if (handed == bytes.size()) break;
      // The send buffer is full: the server reads slowly, or not at all. Each wait for room
      // has its own limit, so a slow server that keeps reading is never cut off.
      switch (AwaitRoom(Clock::now() + timeout)) {
        case Wait::kReady:
          break;
        case Wait::kTimedOut:
          Abandon();
          throw ToSocketError(asio::error::timed_out);
        case Wait::kStopped:
          Abandon();
          throw ForwardingStopped();
      }
    }
  }

  [[noreturn]] void Fail(const asio::error_code& error) {
    Close();
    throw ToSocketError(error);
  }

  [[noreturn]] void Stop() {
    Close();
    throw ForwardingStopped();
  }

  // Waits until the whole greeting has arrived and been taken in, the stream has ended or
  // the time is up. Not cut short by a stop request: it is part of an orderly close.
  void AwaitGreeting(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (received < relay::kGreeting.size()) {
      auto readable = std::make_shared<bool>(false);
      socket.async_wait(tcp::socket::wait_read, [readable](const asio::error_code& e) {
        if (!e) *readable = true;
      });
      io.restart();
      io.run_until(deadline);
      if (!*readable) {
        asio::error_code ignored;
        socket.cancel(ignored);
        io.restart();
        io.run();
        return;
      }
      if (!TakeIn()) return;
    }
  }

  void Close() {
    asio::error_code ignored;
    socket.close(ignored);
  }

  // Closes a connection the server stopped reading, dropping the frames its socket still
  // holds. An ordinary close would let the system send them once the server reads again,
  // after the frames the next connection carries in the meantime: late and out of order.
  void Abandon() {
    asio::error_code ignored;
    socket.set_option(asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
  }
};

RelayConnection::RelayConnection(RelayClientOptions options)
    : options_(options), socket_(std::make_unique<Socket>()) {}

RelayConnection::~RelayConnection() {
  Disconnect();
}

bool RelayConnection::Connected() {
  if (!socket_->socket.is_open()) return false;
  asio::error_code failure;
  if (socket_->TakeIn(failure)) return true;
  // The server's closing, orderly or not, is its own decision and no failure; anything else
  // means its machine stopped answering.
  if (failure != asio::error::eof && failure != asio::error::connection_reset) {
    loss_ = ToSocketError(failure);
  }
  socket_->Close();
  return false;
}

std::optional<SocketError> RelayConnection::TakeLoss() {
  return std::exchange(loss_, std::nullopt);
}

void RelayConnection::Connect(const std::u16string& host) {
  host_ = host;
  socket_->Close();
  // The name service takes names as C strings and would look up only what comes before a
  // zero; no host has such a name.
  if (host.find(u'\0') != std::u16string::npos) Throw(kHostNotFound);
  const auto endpoint = socket_->Resolve(base::Utf16ToUtf8(host), options_.port);
  socket_->ConnectWithin(endpoint, options_.connect_timeout);
}

void RelayConnection::Write(std::string_view bytes, std::size_t* handed) {
  std::size_t taken = 0;
  try {
    socket_->Write(bytes, taken, options_.write_timeout);
  } catch (...) {
    if (handed != nullptr) *handed = taken;
    throw;
  }
  if (handed != nullptr) *handed = taken;
}

void RelayConnection::Disconnect() {
  if (!socket_->socket.is_open()) return;
  // Bytes that arrive after the close, or lie unread at the close, make the system reset
  // the connection, and a reset destroys frames the server has not read yet. The server
  // greets on accept, possibly after our last frame: so end our side and take the greeting
  // in before closing.
  asio::error_code ignored;
  socket_->socket.shutdown(tcp::socket::shutdown_send, ignored);
  if (socket_->TakeIn()) socket_->AwaitGreeting(kGreetingWait);
  socket_->Close();
}

void RelayConnection::Interrupt() {
  socket_->stop_requested.store(true);
  socket_->io.stop();
}

Forwarder::Forwarder(const Settings& settings, RelayClientOptions options)
    : connection_(options), settings_(settings) {}

std::u16string Forwarder::TargetHost() const {
  return settings_.Host().empty() ? std::u16string(u"localhost") : settings_.Host();
}

void Forwarder::ForwardMessage(std::u16string_view text, bool more_follows) {
  run_ += relay::BuildFrame(base::Utf16ToAnsi(text));
  frame_ends_.push_back(run_.size());
  if (more_follows && run_.size() < kRunLimit) return;
  WriteRun();
}

void Forwarder::WriteRun() {
  std::size_t handed = 0;
  try {
    if (!connection_.Connected()) connection_.Connect(TargetHost());
    connection_.Write(run_, &handed);
  } catch (const RelayError&) {
    KeepUnsent(handed);
    connection_.TakeLoss();  // one failure, one report: this one stands for both
    throw;
  } catch (const ForwardingStopped&) {
    run_.clear();
    frame_ends_.clear();
    throw;
  }
  run_.clear();
  frame_ends_.clear();
  if (std::optional<SocketError> loss = connection_.TakeLoss()) throw *loss;
}

void Forwarder::KeepUnsent(std::size_t handed) {
  const auto failed = std::upper_bound(frame_ends_.begin(), frame_ends_.end(), handed);
  if (failed == frame_ends_.end()) {
    run_.clear();
    frame_ends_.clear();
    return;
  }
  const std::size_t lost_up_to = *failed;
  run_.erase(0, lost_up_to);
  frame_ends_.erase(frame_ends_.begin(), failed + 1);
  for (std::size_t& end : frame_ends_) end -= lost_up_to;
}

bool Forwarder::ApplyHost(std::u16string_view host_before) {
  if (settings_.Host() == host_before) return false;
  connection_.Disconnect();
  return true;
}

}  // namespace qvr::client
