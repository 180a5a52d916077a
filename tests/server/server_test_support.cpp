/*
 * Implements the server tests' fixtures: a slot backend that never creates owners but hands out
 * openings whose writes land in one shared list, a reader that owns a real slot and drains it on
 * its own thread, and a blocking loopback TCP client. Each recorder pairs a mutex with a condition
 * variable that producers notify after appending, so WaitForCount wakes as soon as enough messages
 * exist or gives up after kPatience. The reader's thread starts in its constructor, and its
 * destructor must set the stop flag and close the owner before joining.
 */
#include "tests/server/server_test_support.h"

#include "tests/server/receive_timeout.h"

#include <stdexcept>

namespace qvr::server::test {

namespace {

// Forwards each placed message whole to its sink and always answers kYes, so the server never sees
// a full or refusing slot.
class RecordingOpening final : public ipc::SlotOpening {
 public:
  explicit RecordingOpening(std::function<void(std::string)> sink) : sink_(std::move(sink)) {}
  Placed Place(const char* data, std::size_t count) override {
    sink_(std::string(data, count));
    return Placed::kYes;
  }

 private:
  std::function<void(std::string)> sink_;
};

}  // namespace

// The name is recorded before the opening exists; the lambda captures this, so openings must not
// outlive the RecordingSlots that made them.
std::unique_ptr<ipc::SlotOpening> RecordingSlots::Open(std::u16string_view name,
                                                       const ipc::WaitCancel*) {
  {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(name);
  }
  return std::make_unique<RecordingOpening>([this](std::string m) { Add(std::move(m)); });
}

void RecordingSlots::Add(std::string message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  // Notifying after the lock is released lets woken waiters take the mutex without blocking on the
  // writer again.
  arrived_.notify_all();
}

std::vector<std::string> RecordingSlots::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

bool RecordingSlots::WaitForCount(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked before sleeping, so a count already reached, or a count of 0, returns
  // true at once.
  return arrived_.wait_for(lock, kPatience, [&] { return messages_.size() >= count; });
}

std::vector<std::u16string> RecordingSlots::OpenedNames() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

// The slot is created before the thread starts, so Run never sees a null owner; if creation fails
// the constructor throws before any thread exists.
SlotOwnerReader::SlotOwnerReader(std::u16string_view name)
    : owner_(ipc::SystemSlots().Create(name, ipc::kSlotMaxMessage, 20)) {
  if (!owner_) throw std::runtime_error("cannot own the slot");
  thread_ = std::thread([this] { Run(); });
}

SlotOwnerReader::~SlotOwnerReader() {
  stop_ = true;
  // Closing the owner lets a Read that is waiting end with kClosed, which returns from Run, so the
  // join does not hang on a blocked read.
  owner_->Close();
  thread_.join();
}

void SlotOwnerReader::Run() {
  // One buffer of the largest message size is reused for every read; length tells how much of it
  // the message filled.
  std::string buffer(ipc::kSlotMaxMessage, '\0');
  while (!stop_) {
    if (paused_) {
      // While paused the loop polls every 5 ms without reading, so messages stay queued in the
      // owner.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::size_t length = 0;
    const auto result = owner_->Read(buffer.data(), buffer.size(), length);
    if (result == ipc::SlotOwner::ReadResult::kClosed) return;
    if (result != ipc::SlotOwner::ReadResult::kMessage) continue;
    {
      std::lock_guard lock(mutex_);
      messages_.emplace_back(buffer.data(), length);
    }
    arrived_.notify_all();
    // The simulated work runs outside the lock, so Messages and WaitForCount are not held up by
    // it.
    if (work_us_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(work_us_));
  }
}

void SlotOwnerReader::Pause() {
  paused_ = true;
}

void SlotOwnerReader::Resume() {
  paused_ = false;
}

std::vector<std::string> SlotOwnerReader::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::size_t SlotOwnerReader::Count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

bool SlotOwnerReader::WaitForCount(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, kPatience, [&] { return messages_.size() >= count; });
}

// The throwing connect overload fails the test at once if nothing listens; the receive time-out
// keeps later blocking reads from hanging.
TestClient::TestClient(const asio::ip::address& address, std::uint16_t port) {
  socket_.connect(asio::ip::tcp::endpoint(address, port));
  SetReceiveTimeout(socket_, kPatience);
}

TestClient::TestClient(std::uint16_t port) : TestClient(asio::ip::address_v4::loopback(), port) {}

void TestClient::Send(std::string_view bytes) {
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()));
}

std::string TestClient::ReadExactly(std::size_t count) {
  std::string bytes(count, '\0');
  asio::read(socket_, asio::buffer(bytes));
  return bytes;
}

std::string TestClient::ReadUntilClosed() {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    asio::error_code error;
    const std::size_t n = socket_.read_some(asio::buffer(chunk), error);
    // Bytes that arrive together with the end of stream are kept before the error is examined.
    bytes.append(chunk, n);
    if (error == asio::error::eof || error == asio::error::connection_reset) return bytes;
    // A reset by the server counts as an end like eof; any other error, such as the receive
    // time-out, throws.
    if (error) throw std::runtime_error("read failed: " + error.message());
  }
}

void TestClient::Reset() {
  // Linger on with a zero time makes close abort the connection with a reset instead of an orderly
  // shutdown.
  socket_.set_option(asio::socket_base::linger(true, 0));
  socket_.close();
}

void TestClient::Close() {
  socket_.close();
}

}  // namespace qvr::server::test
