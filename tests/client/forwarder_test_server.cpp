/*
 * Runs a loopback TCP server on its own thread for client tests: one io_context drives an accept
 * loop that greets each new connection, then a read loop per connection that appends what arrives
 * to that connection's record. Test threads share connections_ and each Connection's bytes and
 * peer_closed with the io thread through mutex_. The io thread signals changed_ after every change
 * so the WaitFor helpers can block with a ten-second limit. Close hands the socket work to the io
 * thread and blocks until it has run.
 */
#include "tests/client/forwarder_test_server.h"

#include <array>
#include <future>

namespace qvr::test {

std::uint16_t UnusedPort() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::address_v4::loopback(), 0});
  return probe.local_endpoint().port();
}

using asio::ip::tcp;

// Each connection is owned by connections_ and by its pending handlers, so it outlives any read in
// flight; buffer is reused for every read.
struct ForwarderTestServer::Connection {
  explicit Connection(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  std::array<char, 65536> buffer;
  std::string bytes;         // under the server's mutex
  bool peer_closed = false;  // under the server's mutex
};

ForwarderTestServer::ForwarderTestServer(Options options) : options_(options), acceptor_(io_) {
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), options.port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  // Read back so that a requested port of 0 yields the port the system actually assigned.
  port_ = acceptor_.local_endpoint().port();
  // Queued before the thread starts so io_.run() has pending work and does not return at once.
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

ForwarderTestServer::~ForwarderTestServer() {
  io_.stop();
  thread_.join();
}

void ForwarderTestServer::Accept() {
  auto connection = std::make_shared<Connection>(io_);
  acceptor_.async_accept(connection->socket, [this, connection](const asio::error_code& error) {
    if (error) return;
    bool hold = false;
    {
      std::lock_guard lock(mutex_);
      // Only the very first accepted connection is held, and only when hold_first is set; a held
      // one is never read.
      hold = options_.hold_first && connections_.empty();
      connections_.push_back(connection);
    }
    changed_.notify_all();
    asio::error_code ignored;
    // Written synchronously on the io thread before any reading starts; write errors are ignored.
    asio::write(connection->socket, asio::buffer(std::string_view("#1: QVRemote 0.1\r\n")),
                ignored);
    if (!hold) Read(connection);
    // Re-armed after each accept so further connections are taken; an accept error ends the chain.
    Accept();
  });
}

void ForwarderTestServer::Read(const std::shared_ptr<Connection>& connection) {
  connection->socket.async_read_some(
      asio::buffer(connection->buffer),
      [this, connection](const asio::error_code& error, std::size_t size) {
        {
          std::lock_guard lock(mutex_);
          connection->bytes.append(connection->buffer.data(), size);
          // Any error, end of stream included, marks the peer closed and ends this connection's
          // read loop.
          if (error) connection->peer_closed = true;
        }
        changed_.notify_all();
        if (!error) Read(connection);
      });
}

template <typename Done>
bool ForwarderTestServer::WaitFor(Done done) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10), done);
}

bool ForwarderTestServer::WaitForConnections(std::size_t count) {
  return WaitFor([&] { return connections_.size() >= count; });
}

std::string ForwarderTestServer::WaitForBytes(std::size_t index, std::size_t size) {
  WaitFor([&] { return connections_.size() > index && connections_[index]->bytes.size() >= size; });
  return Bytes(index);
}

bool ForwarderTestServer::WaitForPeerClose(std::size_t index) {
  return WaitFor([&] { return connections_.size() > index && connections_[index]->peer_closed; });
}

std::size_t ForwarderTestServer::ConnectionCount() {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::string ForwarderTestServer::Bytes(std::size_t index) {
  std::lock_guard lock(mutex_);
  return index < connections_.size() ? connections_[index]->bytes : std::string();
}

void ForwarderTestServer::Close(std::size_t index, bool reset) {
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(mutex_);
    connection = connections_.at(index);
  }
  std::promise<void> done;
  // Capturing locals by reference works because this thread waits on the future until the lambda
  // has run; calling Close from io_'s own thread would wait forever.
  asio::post(io_, [&] {
    asio::error_code ignored;
    // A zero linger time makes close send a reset instead of an orderly shutdown.
    if (reset) connection->socket.set_option(asio::socket_base::linger(true, 0), ignored);
    connection->socket.close(ignored);
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace qvr::test
