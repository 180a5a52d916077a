// The blocking hand-off from connection threads to the UI thread. A connection thread hands
// over the messages of one read and waits until the UI thread has shown and forwarded each
// of them; an exception there comes back to the connection thread. Once closed, hand-offs
// are dropped and waiting threads are released at once, so stopping never waits for the
// UI thread.
//
// The UI thread takes the waiting hand-offs in turn, a slice of each at a time (a few
// milliseconds' worth of messages, or one message that had to wait), so that one
// connection's flood does not hold the others back; each connection's messages keep their
// order, since a connection has one hand-off at a time. Between slices the UI thread goes
// back to its other work. The messages stay in the connection's read buffer meanwhile: a
// hand-off holds no copy of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "base/dispatcher.h"
#include "relay/frame_cutter.h"

namespace qvr::server {

// How much of one hand-off the UI thread takes before it lets the others have their turn.
struct HandOffSlice {
  std::size_t max_messages = 512;
  std::chrono::microseconds max_time{2000};
};

class UiHandOff {
 public:
  using Slice = HandOffSlice;

  // Runs on the UI thread, once per message, with the message's code-page bytes.
  using Step = std::function<void(std::string_view message)>;

  // `ui` runs the steps; it must outlive this object or drop its pending tasks.
  UiHandOff(base::Dispatcher& ui, Step show_and_forward, Slice slice = {});
  // Closes.
  ~UiHandOff();
  UiHandOff(const UiHandOff&) = delete;
  UiHandOff& operator=(const UiHandOff&) = delete;

  // Connection thread. Runs the step for each message of `frames` in order, on the UI
  // thread, and waits for it; `frames` must stay valid meanwhile. False when the hand-off
  // was dropped, in whole or in part (closed, or the task was discarded by the dispatcher).
  // Rethrows what the step threw; the messages after it are not shown.
  bool Deliver(relay::Frames frames);

  // Hand-offs waiting for their next slice; thread-safe.
  std::size_t Waiting() const;

  // Any thread. Drops every hand-off now waiting or still to come; one the UI thread is in
  // the middle of stops after its current message. Returns at once.
  void Close();

 private:
  struct Core;
  struct Pending;
  class Ticket;

  base::Dispatcher& ui_;
  std::shared_ptr<Core> core_;
};

}  // namespace qvr::server
