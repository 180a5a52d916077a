// The local message slot (a mailslot on Windows): one owner reads whole messages that any
// number of writers place. Each platform supplies one backend; tests may supply another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qvr::ipc {

// Largest message the reader's slots take; also the size of its one read buffer.
inline constexpr std::uint32_t kSlotMaxMessage = 65535;
// Read time-out meaning "wait without limit".
inline constexpr int kWaitForever = -1;

// "\\.\mailslot\" followed by the name, on every platform.
std::u16string SlotPath(std::u16string_view name);

// The owning end of a slot. Destruction closes it.
class SlotOwner {
 public:
  enum class ReadResult { kMessage, kTimedOut, kClosed, kFailed };

  virtual ~SlotOwner() = default;

  // Takes the oldest whole message into `buffer` (capacity at least the slot's limit);
  // on kMessage `length` is its size, which may be 0. Waits up to the slot's read
  // time-out. Only one thread reads.
  virtual ReadResult Read(char* buffer, std::size_t capacity, std::size_t& length) = 0;

  // Frees the name and drops the messages still queued; a Read waiting on another thread
  // returns kClosed at once. Thread-safe and idempotent.
  virtual void Close() = 0;
};

// Ends the channel's waits from any thread. Once set it stays set: a writer that waits for
// room in an owner's full queue, or for an owner's greeting, gives up at once, and later
// writes and opens do not wait at all. Made by the platform's channel (an eventfd on Linux;
// mailslot writes never wait, so on Windows it is a flag).
class WaitCancel {
 public:
  WaitCancel();
  ~WaitCancel();
  WaitCancel(const WaitCancel&) = delete;
  WaitCancel& operator=(const WaitCancel&) = delete;

  // Thread-safe, idempotent.
  void Set();
  bool IsSet() const;

  struct Native;  // the platform's part, used by its channel
  const Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

// A writer's opening of a slot.
class SlotOpening {
 public:
  enum class Placed {
    kYes,
    kGone,     // the owner has closed the slot since this opening was made
    kTooLong,  // longer than the owner's limit; the opening itself is still good
    kNoRoom,   // the owner's queue stayed full for the writer's bound, or the wait was
               // cancelled; the opening is still good and may hold unread messages
  };

  virtual ~SlotOpening() = default;

  // Places one message of `count` bytes, or says why it did not. Never throws.
  virtual Placed Place(const char* data, std::size_t count) = 0;

  // Whether Place placed the message.
  bool Write(const char* data, std::size_t count) { return Place(data, count) == Placed::kYes; }
};

// Where slots are made and opened: the platform's own (SystemSlots), or a stand-in that a
// test hands to the code it tests.
class SlotBackend {
 public:
  virtual ~SlotBackend() = default;

  // Null when the name is already owned or the slot cannot be made.
  // `read_timeout_ms` is kWaitForever or a number of milliseconds.
  virtual std::unique_ptr<SlotOwner> Create(std::u16string_view name, std::uint32_t max_message,
                                            int read_timeout_ms) = 0;

  // Null when no owner holds the name. The opening's waits (for the greeting, for room in
  // the owner's queue) end early once `cancel` is set; it must outlive the opening. Null
  // `cancel`: they run to their bound.
  virtual std::unique_ptr<SlotOpening> Open(std::u16string_view name, const WaitCancel* cancel) = 0;
  std::unique_ptr<SlotOpening> Open(std::u16string_view name) { return Open(name, nullptr); }
};

// The backend of the platform the program was built for.
SlotBackend& SystemSlots();

}  // namespace qvr::ipc
