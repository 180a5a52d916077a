// Writes messages into a slot that another process owns. Opens on the first write, stays
// open, and on a failed write reopens and tries exactly once more. Never raises on a channel
// failure: a message that cannot be placed is dropped and Write reports 0.
//
// A full queue is not a failed opening: when the owner's queue stays full for the channel's
// bound (the owner has stopped reading), the message is dropped and the opening kept, since
// it may still hold messages the owner has not read, and a new opening would let the next
// messages overtake them. For the same reason a message refused only for its length is
// retried through a fresh opening, which replaces the old one only if it places it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ipc/slot_channel.h"

namespace qvr::ipc {

// Raised when something tries to read from a writer.
class StreamReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SlotWriter {
 public:
  // Opens nothing, so it does not fail when the slot is missing. Once `cancel` is set, the
  // writer's waits on the channel end at once; it must outlive the writer.
  explicit SlotWriter(std::u16string_view slot_name, SlotBackend& backend = SystemSlots(),
                      const WaitCancel* cancel = nullptr);
  ~SlotWriter();
  SlotWriter(const SlotWriter&) = delete;
  SlotWriter& operator=(const SlotWriter&) = delete;

  // Always raises StreamReadError "Stream read error: " + SlotPath.
  std::int32_t Read(void* buffer, std::int32_t count);
  // One message of `count` bytes; the bytes written, or 0 when the message was not placed.
  std::int32_t Write(const void* buffer, std::int32_t count);
  // Writes 8-bit code-page text as one message and ignores the result.
  void WriteText(std::string_view text);

  const std::u16string& SlotPath() const { return slot_path_; }
  bool IsOpen() const { return opening_ != nullptr; }
  // Whether the last Write placed its message: Write's count cannot tell for an empty one.
  bool LastWritePlaced() const { return last_write_placed_; }

 private:
  void Close();

  SlotBackend& backend_;
  const WaitCancel* cancel_;
  std::unique_ptr<SlotOpening> opening_;  // null while closed
  std::u16string slot_name_;
  std::u16string slot_path_;
  bool last_write_placed_ = false;
};

}  // namespace qvr::ipc
