// Cuts the bytes of one relay connection into messages; knows nothing of sockets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "relay/protocol.h"

namespace qvr::relay {

// The messages one read completed, without a copy: `carried` (the bytes of the first
// message that came with earlier reads) followed by `complete` (the read up to and including
// its last terminator), cut at every terminator. Views into the cutter and the read.
struct Frames {
  std::string_view carried;
  std::string_view complete;

  bool empty() const { return complete.empty(); }
};

// Walks the messages of Frames one after another.
class FrameWalk {
 public:
  explicit FrameWalk(Frames frames) : frames_(frames) {}

  bool Done() const { return offset_ >= frames_.complete.size(); }
  // Bytes of `complete` walked through: the messages taken so far with their terminators.
  std::size_t Offset() const { return offset_; }
  // The next message. The first one, when it has carried bytes, is joined in `scratch`;
  // the view is valid until the next call or until `scratch` changes.
  std::string_view Next(std::string& scratch);

 private:
  Frames frames_;
  std::size_t offset_ = 0;
};

// Every terminator ends a message; bytes after the last terminator of a read wait for the
// following reads. A message that grows past the bound without a terminator poisons the
// cutter: the connection is to be closed and its pending bytes are dropped.
class FrameCutter {
 public:
  enum class Status { kOk, kOverflow };

  explicit FrameCutter(std::size_t max_message = kMaxMessage) : max_message_(max_message) {}

  // Takes one read; `frames` are the messages it completes, in order (on kOverflow, those
  // before the one that grew too long). They stay valid until the next Cut or Feed, and as
  // long as `bytes` do. After kOverflow the cutter stays overflowed and takes nothing more.
  Status Cut(std::string_view bytes, Frames& frames);

  // As Cut, appending a copy of every message it completes to `out`.
  Status Feed(std::string_view bytes, std::vector<std::string>& out);

  // Bytes gathered for the message not yet terminated.
  std::size_t pending() const { return pending_.size(); }

 private:
  std::size_t max_message_;
  std::string pending_;
  std::string carried_;  // lent out through the last Frames
  bool overflowed_ = false;
};

}  // namespace qvr::relay
