/*
 * Wraps an asio socket in blocking calls and maps asio errors to ConnectionClosed for an orderly
 * end and to ConnectionError for anything else. The open_ flag and the mutex make Disconnect run
 * once and keep Shutdown from acting on a closed socket.
 */
#include "server/tcp_connection.h"

#include <utility>

#include "server/socket_options.h"

namespace qvr::server {

TcpConnection::TcpConnection(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

TcpConnection::~TcpConnection() {
  Disconnect();
}

// eof means the peer closed; bad_descriptor and shut_down follow a close or shutdown made on this
// side.
bool TcpConnection::ClosedInOrder(const asio::error_code& error) {
  return error == asio::error::eof || error == asio::error::bad_descriptor ||
         error == asio::error::shut_down;
}

void TcpConnection::Fail(const asio::error_code& error) {
  if (ClosedInOrder(error)) throw ConnectionClosed();
  throw ConnectionError("Socket Error # " + std::to_string(error.value()) + "\n" + error.message());
}

void TcpConnection::Write(std::string_view bytes) {
  if (!open_) throw ConnectionClosed();
  asio::error_code error;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
  if (error) Fail(error);
}

std::size_t TcpConnection::ReadSome(char* buffer, std::size_t capacity) {
  // A capacity of 0 returns 0 without reading, the same value as the end of the stream.
  if (!open_ || capacity == 0) return 0;
  asio::error_code error;
  const std::size_t count = socket_.read_some(asio::buffer(buffer, capacity), error);
  if (error && !ClosedInOrder(error)) Fail(error);
  // On an orderly close 0 is returned even if read_some reported a count.
  return error ? 0 : count;
}

void TcpConnection::Disconnect() {
  std::lock_guard lock(mutex_);
  // Repeated calls do nothing.
  if (!open_) return;
  open_ = false;
  asio::error_code ignored;
  socket_.close(ignored);
}

void TcpConnection::Shutdown() {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  // open_ stays true, so a later Disconnect still closes the socket.
  ShutdownAndWakeReaders(socket_);
}

}  // namespace qvr::server
