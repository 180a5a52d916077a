// Fixtures for the server's tests: a slot backend that records what the server writes, and a
// blocking loopback client; with the UI thread and the waits every suite uses.
#pragma once

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ipc/slot_channel.h"
#include "tests/server/listening_core.h"
#include "tests/support/eventually.h"
#include "tests/support/ui_thread.h"

namespace qvr::server::test {

using qvr::test::Eventually;
using qvr::test::kPatience;
using qvr::test::ListeningCore;
using qvr::test::UiThread;

// Every message written into any slot through it, in the order written.
class RecordingSlots final : public ipc::SlotBackend {
 public:
  std::unique_ptr<ipc::SlotOwner> Create(std::u16string_view, std::uint32_t, int) override {
    return nullptr;
  }
  std::unique_ptr<ipc::SlotOpening> Open(std::u16string_view name,
                                         const ipc::WaitCancel* cancel) override;

  std::vector<std::string> Messages() const;
  // Waits until at least `count` messages have arrived; false on time-out.
  bool WaitForCount(std::size_t count) const;
  std::vector<std::u16string> OpenedNames() const;

 private:
  void Add(std::string message);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> messages_;
  std::vector<std::u16string> opened_;
};

// Owns a real slot and reads it on a thread of its own. A paused reader takes nothing, so
// the messages stay in the owner's queue and new openings get no greeting, as with a
// presentation program that has stopped (SIGSTOP).
class SlotOwnerReader {
 public:
  // Throws std::runtime_error when the name cannot be owned.
  explicit SlotOwnerReader(std::u16string_view name);
  ~SlotOwnerReader();
  SlotOwnerReader(const SlotOwnerReader&) = delete;
  SlotOwnerReader& operator=(const SlotOwnerReader&) = delete;

  void Pause();
  void Resume();
  // Time taken for each message from now on, as a program that does something with each.
  void SetWorkPerMessage(std::chrono::microseconds work) { work_us_ = work.count(); }
  std::vector<std::string> Messages() const;
  std::size_t Count() const;
  // Waits until at least `count` messages have arrived; false on time-out.
  bool WaitForCount(std::size_t count) const;

 private:
  void Run();

  std::unique_ptr<ipc::SlotOwner> owner_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> messages_;
  std::atomic<bool> paused_{false};
  std::atomic<long long> work_us_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Both ends of one loopback connection, made with plain blocking calls.
struct AcceptedConnection {
  AcceptedConnection() {
    client.connect(acceptor.local_endpoint());
    accepted = acceptor.accept();
  }

  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
  asio::ip::tcp::socket client{io};
  asio::ip::tcp::socket accepted{io};
};

// A blocking loopback connection with a generous receive time-out.
class TestClient {
 public:
  TestClient(const asio::ip::address& address, std::uint16_t port);
  explicit TestClient(std::uint16_t port);  // 127.0.0.1

  void Send(std::string_view bytes);
  // Reads exactly `count` bytes; throws on end of stream or time-out.
  std::string ReadExactly(std::size_t count);
  // Reads until the server closes; the bytes that came. Throws on time-out.
  std::string ReadUntilClosed();
  // Closes with a reset instead of an orderly end.
  void Reset();
  void Close();
  asio::ip::tcp::socket& socket() { return socket_; }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
};

}  // namespace qvr::server::test
