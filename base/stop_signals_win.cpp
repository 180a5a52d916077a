// Windows: the console's stop events (Ctrl+C, Ctrl+Break, closing the console window,
// logoff and shutdown) reach a handler on a thread the system makes. The handler sets an
// event that the waiter's thread waits for, together with the deadline and its own end.
#include "base/windows_api.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "base/stop_signals.h"

namespace qvr::base {

namespace {

// The system ends the process as soon as the handler returns from a close, logoff or
// shutdown event, so the handler holds it back this long to let the exit run in order.
constexpr DWORD kCloseGrace = 4000;

// Made once, never closed: the handler may run until the process ends. Auto-reset: each
// request is taken once, and one that came before a waiter started waits for it.
HANDLE RequestEvent() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

// Set while a waiter that has taken a request lives: the program is ending in order.
std::atomic<bool> request_taken{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  // A second request ends the process at once: the default handler does that.
  if (request_taken.load()) return FALSE;
  SetEvent(RequestEvent());
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    Sleep(kCloseGrace);  // the process normally ends during this pause
  }
  return TRUE;
}

DWORD MillisecondsLeft(const StopSignalWaiter::Deadline& deadline) {
  if (!deadline) return INFINITE;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<DWORD>(left.count());
}

}  // namespace

// Windows has no SIGPIPE: a write into a closed pipe fails with an error anyway.
void IgnoreBrokenPipes() {}

// From now on a request that no waiter takes yet is held for the next one.
void HoldStopRequests() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    RequestEvent();
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
  });
}

struct StopSignalWaiter::Native {
  HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread;

  ~Native() { CloseHandle(cancel); }

  // True on a stop request or at the deadline, false when cancelled first.
  bool WaitForRequest(const Deadline& deadline) const {
    const HANDLE events[2] = {cancel, RequestEvent()};
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, MillisecondsLeft(deadline));
    return result == WAIT_OBJECT_0 + 1 || result == WAIT_TIMEOUT;
  }
};

StopSignalWaiter::StopSignalWaiter(std::function<void()> on_request, Deadline deadline)
    : native_(std::make_unique<Native>()) {
  native_->thread =
      std::thread([native = native_.get(), deadline, on_request = std::move(on_request)] {
        if (!native->WaitForRequest(deadline)) return;
        request_taken.store(true);
        on_request();
      });
}

StopSignalWaiter::~StopSignalWaiter() {
  SetEvent(native_->cancel);
  native_->thread.join();
  // Requests from now on are held again, as on POSIX systems, and the exit runs on.
  request_taken.store(false);
}

}  // namespace qvr::base
