/*
 * Splits each read of one connection at kTerminator without copying complete messages. Cut keeps a
 * read's unterminated tail in pending_, then lends it out as Frames::carried beside a view of the
 * later read that ends it. FrameWalk cuts those two views into single messages. Each Cut clears
 * what the previous one lent.
 */
#include "relay/frame_cutter.h"

#include <cstring>

namespace qvr::relay {

namespace {

// Gathered bytes larger than this are given back once their message has gone, so that one
// long message does not keep its buffer for the connection's life.
constexpr std::size_t kKeptCapacity = 4096;

// Index of the first terminator at or after `from`, or npos; the guard keeps memchr off an empty
// or out-of-range span.
std::size_t FindTerminator(std::string_view bytes, std::size_t from) {
  if (from >= bytes.size()) return std::string_view::npos;
  const void* hit = std::memchr(bytes.data() + from, kTerminator, bytes.size() - from);
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
}

void Release(std::string& bytes) {
  bytes.clear();
  if (bytes.capacity() > kKeptCapacity) bytes.shrink_to_fit();
}

}  // namespace

std::string_view FrameWalk::Next(std::string& scratch) {
  const std::string_view complete = frames_.complete;
  std::size_t end = FindTerminator(complete, offset_);
  if (end == std::string_view::npos) end = complete.size();  // not from a cutter: the rest
  const std::string_view part = complete.substr(offset_, end - offset_);
  const bool first = offset_ == 0;
  offset_ = end + 1;
  // Only the first message can have carried bytes: carried "ab" and complete "c|de|" (| the
  // terminator) give "abc", joined in scratch, then "de" as a plain view.
  if (!first || frames_.carried.empty()) return part;
  scratch.assign(frames_.carried);
  scratch.append(part);
  return scratch;
}

FrameCutter::Status FrameCutter::Cut(std::string_view bytes, Frames& frames) {
  frames = {};
  Release(carried_);
  if (overflowed_) return Status::kOverflow;
  std::size_t taken = 0;  // bytes of `bytes` in complete messages
  while (true) {
    const std::size_t end = FindTerminator(bytes, taken);
    const std::size_t part = (end == std::string_view::npos ? bytes.size() : end) - taken;
    // Pending bytes belong only to the read's first message, and the bound counts bytes without
    // the terminator, so any message longer than max_message_ overflows, terminated or not.
    const std::size_t earlier = taken == 0 ? pending_.size() : 0;
    if (earlier + part > max_message_) {
      overflowed_ = true;
      if (taken > 0) {
        // The messages before the long one are still handed out; pending_ held the head of the
        // first of them.
        carried_.swap(pending_);
        frames = {carried_, bytes.substr(0, taken)};
      }
      pending_.clear();
      pending_.shrink_to_fit();
      return Status::kOverflow;
    }
    if (end == std::string_view::npos) break;
    taken = end + 1;
  }
  if (taken == 0) {
    pending_.append(bytes);
    return Status::kOk;
  }
  // The swap lends pending_'s buffer out without a copy, and pending_ takes carried_'s emptied
  // buffer for the new tail.
  carried_.swap(pending_);
  pending_.assign(bytes.substr(taken));
  frames = {carried_, bytes.substr(0, taken)};
  return Status::kOk;
}

FrameCutter::Status FrameCutter::Feed(std::string_view bytes, std::vector<std::string>& out) {
  Frames frames;
  const Status status = Cut(bytes, frames);
  std::string scratch;
  for (FrameWalk walk(frames); !walk.Done();) out.emplace_back(walk.Next(scratch));
  return status;
}

}  // namespace qvr::relay
