// The requests to end a program from outside (SIGINT, SIGTERM and SIGHUP, or the console's stop
// events on Windows), turned into one call on a thread of their own. Both programs, in
// their headless and tray modes, and qvslot end this way.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qvr::base {

// Part of the start-up every program of ours runs first, on its main thread: a write into a
// closed pipe or socket (a reader of our output that went away) fails with an error instead
// of killing the process. SIGPIPE is ignored; Windows has no such signal.
void IgnoreBrokenPipes();

// Holds the stop requests back for the StopSignalWaiter. Call on the main thread before any
// other thread exists: every later thread inherits the blocked set, so only the waiter takes
// them, and a request that comes while no waiter lives (during start-up, or in the orderly
// exit after it) waits instead of killing the process. Only a program that runs a waiter
// holds them; any other ends at once on a stop request.
void HoldStopRequests();

class StopSignalWaiter {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  // Starts waiting. `on_request` runs once, on the waiter's thread, for the first stop
  // request, or when `deadline` passes first. From then on the program is ending in order;
  // a second request ends the process at once, as it would without us.
  explicit StopSignalWaiter(std::function<void()> on_request, Deadline deadline = std::nullopt);
  // Stops waiting and joins; `on_request` is not called if it has not been yet.
  ~StopSignalWaiter();
  StopSignalWaiter(const StopSignalWaiter&) = delete;
  StopSignalWaiter& operator=(const StopSignalWaiter&) = delete;

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

}  // namespace qvr::base
