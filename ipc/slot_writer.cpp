/*
 * Sends each message through one kept opening of the slot, made on the first write; when the slot
 * is reported gone or the message too long, it is tried once more through a fresh opening.
 */
#include "ipc/slot_writer.h"

#include "base/codepage.h"

namespace qvr::ipc {

SlotWriter::SlotWriter(std::u16string_view slot_name, SlotBackend& backend,
                       const WaitCancel* cancel)
    : backend_(backend),
      cancel_(cancel),
      slot_name_(slot_name),
      slot_path_(ipc::SlotPath(slot_name)) {}

SlotWriter::~SlotWriter() {
  Close();
}

std::int32_t SlotWriter::Read(void* /*buffer*/, std::int32_t /*count*/) {
  throw StreamReadError("Stream read error: " + base::Utf16ToUtf8(slot_path_));
}

std::int32_t SlotWriter::Write(const void* buffer, std::int32_t count) {
  using Placed = SlotOpening::Placed;
  // Cleared first so that a negative count, refused below, also reads as not placed.
  last_write_placed_ = false;
  if (count < 0) return 0;
  const char* data = static_cast<const char*>(buffer);
  const auto size = static_cast<std::size_t>(count);
  if (!opening_) opening_ = backend_.Open(slot_name_, cancel_);
  const Placed first = opening_ ? opening_->Place(data, size) : Placed::kGone;
  Placed outcome = first;
  if (first == Placed::kGone || first == Placed::kTooLong) {
    // The opening may be outdated (the owner closed or re-created the slot): once more,
    // through a fresh one.
    std::unique_ptr<SlotOpening> fresh = backend_.Open(slot_name_, cancel_);
    outcome = fresh ? fresh->Place(data, size) : Placed::kGone;
    // After kGone the fresh opening replaces the old one even when null or failed, so the next
    // write opens anew; after kTooLong the old one stays unless the fresh one placed the message.
    if (first == Placed::kGone || outcome == Placed::kYes) opening_ = std::move(fresh);
  }
  last_write_placed_ = outcome == Placed::kYes;
  return last_write_placed_ ? count : 0;
}

void SlotWriter::WriteText(std::string_view text) {
  Write(text.data(), static_cast<std::int32_t>(text.size()));
}

void SlotWriter::Close() {
  opening_.reset();
}

}  // namespace qvr::ipc
