/*
 * Helpers for the slot tests. OwnerReader reads an owner on its own thread and records each
 * message under a mutex, and WaitFor and WaitUntilClosed wait on the condition variable the thread
 * signals. Its destructor closes the owner to end a blocked read, then joins the thread.
 * OpenWhileReading starts Open on another thread and keeps reading the owner on the calling thread
 * until the opening finishes or patience runs out.
 */
#include "tests/ipc/slot_test_support.h"

#include <future>

namespace qvr::test {

// thread_ is the last member, so the mutex, condition variable and vector exist before Run starts
// using them.
OwnerReader::OwnerReader(ipc::SlotOwner& owner) : owner_(owner), thread_([this] { Run(); }) {}

OwnerReader::~OwnerReader() {
  // Closing first makes a Read blocked without a time limit return kClosed. Without it, join would
  // wait forever.
  owner_.Close();
  thread_.join();
}

void OwnerReader::Run() {
  std::vector<char> buffer(ipc::kSlotMaxMessage);
  while (true) {
    std::size_t length = 0;
    // Called without the lock, so WaitFor is not blocked while a read waits. Any result other than
    // a message or closing only wakes the waiters and reads again.
    const auto result = owner_.Read(buffer.data(), buffer.size(), length);
    std::lock_guard lock(mutex_);
    if (result == ipc::SlotOwner::ReadResult::kMessage) {
      messages_.emplace_back(buffer.data(), length);
    } else if (result == ipc::SlotOwner::ReadResult::kClosed) {
      closed_ = true;
      changed_.notify_all();
      return;
    }
    changed_.notify_all();
  }
}

std::vector<std::string> OwnerReader::WaitFor(std::size_t count) {
  std::unique_lock lock(mutex_);
  // The wait's result is ignored. After the time-out, whatever has arrived is returned, and the
  // caller's comparison reports the shortfall.
  changed_.wait_for(lock, kPatience, [&] { return messages_.size() >= count; });
  return messages_;
}

bool OwnerReader::WaitUntilClosed() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [&] { return closed_; });
}

std::unique_ptr<ipc::SlotOpening> OpenWhileReading(ipc::SlotBackend& backend,
                                                   std::u16string_view name, ipc::SlotOwner& owner,
                                                   std::vector<std::string>* read) {
  // `name` is a view captured by value. The text behind it must outlive the task, which holds
  // because get() is called before returning.
  auto opening = std::async(std::launch::async, [&backend, name] { return backend.Open(name); });
  std::vector<char> buffer(ipc::kSlotMaxMessage);
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  // Each pass calls Read, so the owner's read time-out must be finite for this loop to recheck the
  // future and the deadline.
  while (opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
         std::chrono::steady_clock::now() < give_up) {
    std::size_t length = 0;
    if (owner.Read(buffer.data(), buffer.size(), length) == ipc::SlotOwner::ReadResult::kMessage &&
        read != nullptr) {
      read->emplace_back(buffer.data(), length);
    }
  }
  // Blocks until Open finishes, even when the deadline has passed.
  return opening.get();
}

}  // namespace qvr::test
