// POSIX: the stop signals (SIGINT, SIGTERM, SIGHUP) stay blocked in every thread and the waiter's
// thread takes them with sigtimedwait. SIGUSR1, blocked as well and sent to that thread alone,
// tells it to end.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <utility>

#include "base/stop_signals.h"

namespace qvr::base {

namespace {

constexpr int kWakeSignal = SIGUSR1;

sigset_t SignalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : signals) sigaddset(&set, number);
  return set;
}

// SIGHUP (a closed terminal, the end of the session) asks for the same orderly end as
// SIGINT and SIGTERM.
constexpr std::initializer_list<int> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

bool IsStopSignal(int number) {
  return number == SIGINT || number == SIGTERM || number == SIGHUP;
}

sigset_t HeldSignals() {
  return SignalSet({SIGINT, SIGTERM, SIGHUP, kWakeSignal});
}

timespec Remaining(std::chrono::steady_clock::duration left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanos.count())};
}

// Blocks the held signals in the calling thread for its life, so that a thread started
// meanwhile inherits them blocked even where HoldStopRequests has not run.
class HeldInThisThread {
 public:
  HeldInThisThread() {
    const sigset_t held = HeldSignals();
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldInThisThread() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldInThisThread(const HeldInThisThread&) = delete;
  HeldInThisThread& operator=(const HeldInThisThread&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

void IgnoreBrokenPipes() {
  signal(SIGPIPE, SIG_IGN);
}

void HoldStopRequests() {
  const sigset_t held = HeldSignals();
  pthread_sigmask(SIG_BLOCK, &held, nullptr);
}

struct StopSignalWaiter::Native {
  std::atomic<bool> cancelled{false};
  std::thread thread;

  // True on a stop request or at the deadline, false when cancelled first.
  bool WaitForRequest(const Deadline& deadline) const {
    const sigset_t held = HeldSignals();
    while (!cancelled.load()) {
      int taken = -1;
      if (deadline) {
        const auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        const timespec wait = Remaining(left);
        taken = sigtimedwait(&held, nullptr, &wait);
      } else {
        taken = sigwaitinfo(&held, nullptr);
      }
      if (IsStopSignal(taken)) return true;
    }
    return false;
  }

  // The program is ending in order, but may hang on the way; a second stop signal then
  // takes the signal's own action, which this thread no longer blocks.
  void LetTheNextRequestEndTheProcess() const {
    const sigset_t stop = SignalSet(kStopSignals);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    const sigset_t wake = SignalSet({kWakeSignal});
    while (!cancelled.load()) sigwaitinfo(&wake, nullptr);
  }
};

StopSignalWaiter::StopSignalWaiter(std::function<void()> on_request, Deadline deadline)
    : native_(std::make_unique<Native>()) {
  const HeldInThisThread held;
  native_->thread =
      std::thread([native = native_.get(), deadline, on_request = std::move(on_request)] {
        if (!native->WaitForRequest(deadline)) return;
        on_request();
        native->LetTheNextRequestEndTheProcess();
      });
}

StopSignalWaiter::~StopSignalWaiter() {
  native_->cancelled.store(true);
  pthread_kill(native_->thread.native_handle(), kWakeSignal);
  native_->thread.join();
}

}  // namespace qvr::base
