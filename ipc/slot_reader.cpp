#include "ipc/slot_reader.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/codepage.h"
#include "base/free_memory.h"

namespace qvr::ipc {

// What a notification reaches. A notification that is handled after the reader has gone
// finds the token expired and does nothing.
struct SlotReader::Window {
  SlotReader* reader;
  base::Dispatcher* dispatcher;
};

namespace {

base::Dispatcher& CurrentDispatcher() {
  base::Dispatcher* dispatcher = base::Dispatcher::Current();
  if (dispatcher == nullptr) {
    throw std::logic_error("SlotReader needs a thread with a dispatcher");
  }
  return *dispatcher;
}

}  // namespace

void MessageQueue::Push(std::u16string text) {
  std::lock_guard lock(mutex_);
  burst_bytes_ += text.size() * sizeof(char16_t);
  items_.push_back(std::move(text));
}

std::optional<std::u16string> MessageQueue::Pop() {
  std::lock_guard lock(mutex_);
  if (items_.empty()) return std::nullopt;
  std::u16string text = std::move(items_.front());
  items_.pop_front();
  return text;
}

bool MessageQueue::TakeEmptiedBurst() {
  std::lock_guard lock(mutex_);
  if (!items_.empty()) return false;
  const bool large = burst_bytes_ >= kBurstGivenBack;
  burst_bytes_ = 0;
  if (large) items_.shrink_to_fit();
  return large;
}

bool MessageQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return items_.empty();
}

SlotReader::SlotReader(std::u16string_view name, bool create_suspended, SlotBackend& backend)
    : window_(std::make_shared<Window>(Window{this, &CurrentDispatcher()})),
      // Kept even when null: the thread then ends at once and never calls back.
      owner_(backend.Create(name, kSlotMaxMessage, kWaitForever)) {
  if (!create_suspended) Start();
}

SlotReader::~SlotReader() {
  terminated_.store(true);
  if (owner_) owner_->Close();  // a waiting Read returns at once
  if (thread_.joinable()) thread_.join();
  window_.reset();
}

void SlotReader::Start() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] {
    try {
      ReadLoop();
    } catch (...) {
      // As a platform thread does: an exception ends the reader thread quietly.
    }
  });
}

void SlotReader::ReadLoop() {
  if (!owner_) return;
  std::vector<char> buffer(kSlotMaxMessage);
  while (true) {
    std::size_t length = 0;
    const auto result = owner_->Read(buffer.data(), buffer.size(), length);
    if (result == SlotOwner::ReadResult::kMessage) {
      QueueMessage(std::string_view(buffer.data(), length));
    } else if (result == SlotOwner::ReadResult::kClosed) {
      return;
    }
    if (terminated_.load()) return;
  }
}

void SlotReader::QueueMessage(std::string_view received) {
  messages_.Push(base::AnsiToUtf16(received));
  notifications_pending_.fetch_add(1);
  std::weak_ptr<Window> token = window_;
  window_->dispatcher->Post([token = std::move(token)] {
    if (const std::shared_ptr<Window> window = token.lock()) window->reader->OnNotification();
  });
}

void SlotReader::OnNotification() {
  const bool last = notifications_pending_.fetch_sub(1) == 1;
  DeliverMessages();
  // After a burst the allocator keeps the memory of its messages for later. Given back only
  // when the last notification is handled: the notifications still pending were made by the
  // reader thread among the messages and would keep their pages in use.
  if (last && messages_.TakeEmptiedBurst()) base::GiveBackFreeMemory();
}

// One notification delivers every message queued while it runs, those that arrive during its
// callbacks included; the notifications of messages already delivered find nothing to do.
void SlotReader::DeliverMessages() {
  if (!on_message_) return;
  while (std::optional<std::u16string> text = messages_.Pop()) {
    if (!on_message_) continue;  // cleared during the run: the rest is taken, not delivered
    // A copy, so that a callback may replace or clear the handler while it runs.
    const MessageHandler handler = on_message_;
    handler(*this, *text);
  }
}

}  // namespace qvr::ipc
