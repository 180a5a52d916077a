// Owns a slot and turns every message that arrives there into one callback on the thread
// that made the reader. A thread of its own reads the slot and queues each message; a
// notification posted to the creating thread's dispatcher empties the queue.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/dispatcher.h"
#include "ipc/slot_channel.h"

namespace qvr::ipc {

// Messages read from the slot and not yet delivered: first in, first out, without a limit.
// The reader thread pushes, the creating thread pops; neither holds the lock during a
// callback. What a large burst took is given back to the system once it is delivered.
class MessageQueue {
 public:
  // A burst of at least this much text is given back when the queue has emptied.
  static constexpr std::size_t kBurstGivenBack = 1 << 20;

  void Push(std::u16string text);
  // The oldest message, or none when the queue is empty.
  std::optional<std::u16string> Pop();
  bool Empty() const;
  // For a moment when every delivered message is gone: true when the queue is empty after a
  // burst of at least kBurstGivenBack, whose count then starts anew (as it does on any empty
  // queue); the queue's own storage is then trimmed.
  bool TakeEmptiedBurst();

 private:
  mutable std::mutex mutex_;
  std::deque<std::u16string> items_;
  std::size_t burst_bytes_ = 0;  // text pushed since the last emptied burst
};

class SlotReader {
 public:
  using MessageHandler = std::function<void(SlotReader& sender, const std::u16string& text)>;

  // Must be made on a thread that a Dispatcher serves; the callbacks run there. When the
  // slot cannot be made (the name is owned already) the reader never calls back.
  SlotReader(std::u16string_view name, bool create_suspended, SlotBackend& backend = SystemSlots());
  // Stops the thread without waiting for a message; queued messages are dropped.
  ~SlotReader();
  SlotReader(const SlotReader&) = delete;
  SlotReader& operator=(const SlotReader&) = delete;

  void SetMessageHandler(MessageHandler handler) { on_message_ = std::move(handler); }

  // Starts a reader made with create_suspended; does nothing otherwise.
  void Start();
  // True when the reader made its slot.
  bool OwnsSlot() const { return owner_ != nullptr; }
  // True when messages wait in the queue behind the one being delivered; any thread.
  bool HasQueuedMessages() const { return !messages_.Empty(); }

 private:
  struct Window;  // the notification target; outlives nothing of the reader

  void ReadLoop();
  void QueueMessage(std::string_view received);
  void OnNotification();
  void DeliverMessages();

  std::shared_ptr<Window> window_;
  MessageHandler on_message_;
  std::unique_ptr<SlotOwner> owner_;  // null when the slot could not be made
  MessageQueue messages_;
  std::thread thread_;
  bool started_ = false;
  std::atomic<bool> terminated_{false};  // the stop request, looked at after every read
  std::atomic<std::size_t> notifications_pending_{0};
};

}  // namespace qvr::ipc
