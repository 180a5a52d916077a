#include "server/ui_hand_off.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qvr::server {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

struct UiHandOff::Pending {
  enum class State { kWaiting, kRunning, kDone, kDropped };

  explicit Pending(relay::Frames frames) : walk(frames) {}

  relay::FrameWalk walk;  // advanced by the UI thread only
  State state = State::kWaiting;
  std::exception_ptr error;
  std::condition_variable finished;
};

// Shared with the posted task, which may outlive the hand-off object.
struct UiHandOff::Core {
  Core(Step step, Slice slice) : step(std::move(step)), slice(slice) {}

  const Step step;  // used only while not closed
  const Slice slice;
  std::atomic<bool> closed{false};  // also read by the UI thread between messages
  std::mutex mutex;
  std::deque<std::shared_ptr<Pending>> queue;  // waiting, in turn
  bool scheduled = false;  // a task is posted or running: a new hand-off need not post one
  std::string scratch;     // UI thread: a message joined from two reads

  // Under `mutex`. Releases every waiting hand-off; their waiters are notified later.
  std::vector<std::shared_ptr<Pending>> DropQueued() {
    std::vector<std::shared_ptr<Pending>> dropped(queue.begin(), queue.end());
    queue.clear();
    for (auto& pending : dropped) pending->state = Pending::State::kDropped;
    return dropped;
  }

  // Runs one slice of the first waiting hand-off. True when more are waiting.
  bool RunSlice();
};

bool UiHandOff::Core::RunSlice() {
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(mutex);
    if (queue.empty()) {
      scheduled = false;
      return false;
    }
    pending = std::move(queue.front());
    queue.pop_front();
    pending->state = Pending::State::kRunning;
  }
  std::exception_ptr error;
  try {
    const auto start = Clock::now();
    std::size_t taken = 0;
    while (!pending->walk.Done() && !closed.load(std::memory_order_acquire)) {
      step(pending->walk.Next(scratch));
      // Checked after the message, so that a message that had to wait ends the slice.
      if (++taken >= slice.max_messages || Clock::now() - start >= slice.max_time) break;
    }
  } catch (...) {
    error = std::current_exception();
  }
  bool finished = true;
  bool more = false;
  {
    std::lock_guard lock(mutex);
    if (error || pending->walk.Done()) {
      pending->error = error;
      pending->state = Pending::State::kDone;
    } else if (closed.load(std::memory_order_relaxed)) {
      pending->state = Pending::State::kDropped;
    } else {
      pending->state = Pending::State::kWaiting;
      queue.push_back(pending);  // its turn comes again after the others'
      finished = false;
    }
    more = !queue.empty();
    scheduled = more;
  }
  // Woken after the unlock, the connection thread does not block on the mutex at once;
  // `pending` keeps the waiter's state alive even once it has returned.
  if (finished) pending->finished.notify_one();
  return more;
}

// The task posted to the UI thread: one slice, then a task of its own for the next one, so
// that the UI thread's other work comes in between. A dispatcher that discards the task
// unrun releases every waiter.
class UiHandOff::Ticket {
 public:
  Ticket(std::shared_ptr<Core> core, base::Dispatcher& ui) : core_(std::move(core)), ui_(ui) {}
  ~Ticket() {
    if (ran_) return;
    std::vector<std::shared_ptr<Pending>> dropped;
    {
      std::lock_guard lock(core_->mutex);
      core_->scheduled = false;
      dropped = core_->DropQueued();
    }
    for (auto& pending : dropped) pending->finished.notify_one();
  }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

  static void Post(const std::shared_ptr<Core>& core, base::Dispatcher& ui) {
    auto ticket = std::make_shared<Ticket>(core, ui);
    ui.Post([ticket] { ticket->Run(); });
  }

  void Run() {
    ran_ = true;
    if (!core_->RunSlice()) return;
    try {
      Post(core_, ui_);
    } catch (...) {
      ran_ = false;  // the waiters are released as for a discarded task
      throw;
    }
  }

 private:
  std::shared_ptr<Core> core_;
  // The dispatcher outlives its tasks, or drops them unrun (the destructor then touches
  // only the core).
  base::Dispatcher& ui_;
  bool ran_ = false;  // Run and the destructor both happen on the UI thread
};

UiHandOff::UiHandOff(base::Dispatcher& ui, Step show_and_forward, Slice slice)
    : ui_(ui), core_(std::make_shared<Core>(std::move(show_and_forward), slice)) {}

UiHandOff::~UiHandOff() {
  Close();
}

bool UiHandOff::Deliver(relay::Frames frames) {
  if (frames.empty()) return true;
  auto pending = std::make_shared<Pending>(frames);
  bool post = false;
  {
    std::lock_guard lock(core_->mutex);
    if (core_->closed.load(std::memory_order_relaxed)) return false;
    core_->queue.push_back(pending);
    post = !std::exchange(core_->scheduled, true);
  }
  if (post) {
    try {
      Ticket::Post(core_, ui_);
    } catch (...) {
      std::vector<std::shared_ptr<Pending>> dropped;
      {
        std::lock_guard lock(core_->mutex);
        core_->scheduled = false;
        dropped = core_->DropQueued();
      }
      for (auto& other : dropped) other->finished.notify_one();
      throw;
    }
  }

  std::unique_lock lock(core_->mutex);
  pending->finished.wait(lock, [&] {
    return pending->state == Pending::State::kDone || pending->state == Pending::State::kDropped;
  });
  if (pending->error) std::rethrow_exception(pending->error);
  return pending->state == Pending::State::kDone;
}

std::size_t UiHandOff::Waiting() const {
  std::lock_guard lock(core_->mutex);
  return core_->queue.size();
}

void UiHandOff::Close() {
  std::vector<std::shared_ptr<Pending>> dropped;
  {
    std::lock_guard lock(core_->mutex);
    core_->closed.store(true, std::memory_order_release);
    dropped = core_->DropQueued();
  }
  for (auto& pending : dropped) pending->finished.notify_one();
}

}  // namespace qvr::server
