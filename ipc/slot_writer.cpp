#include "ipc/slot_writer.h"

#include "base/codepage.h"

namespace qvr::ipc {

SlotWriter::SlotWriter(std::u16string_view slot_name, SlotBackend& backend)
    : backend_(backend), slot_name_(slot_name), slot_path_(ipc::SlotPath(slot_name)) {}

SlotWriter::~SlotWriter() {
  Close();
}

std::int32_t SlotWriter::Read(void* /*buffer*/, std::int32_t /*count*/) {
  throw StreamReadError("Stream read error: " + base::Utf16ToUtf8(slot_path_));
}

std::int32_t SlotWriter::Write(const void* buffer, std::int32_t count) {
  last_write_placed_ = false;
  if (count < 0) return 0;
  std::int32_t result = Attempt(buffer, count);
  if (result < 0) {
    // The opening may be outdated (the owner closed or re-created the slot): once more.
    Close();
    result = Attempt(buffer, count);
  }
  last_write_placed_ = result >= 0;
  return result < 0 ? 0 : result;
}

void SlotWriter::WriteText(std::string_view text) {
  Write(text.data(), static_cast<std::int32_t>(text.size()));
}

void SlotWriter::Open() {
  if (!opening_) opening_ = backend_.Open(slot_name_);
}

void SlotWriter::Close() {
  opening_.reset();
}

std::int32_t SlotWriter::Attempt(const void* buffer, std::int32_t count) {
  Open();
  if (!opening_) return -1;
  const bool placed =
      opening_->Write(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
  return placed ? count : -1;
}

}  // namespace qvr::ipc
