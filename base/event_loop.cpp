/*
 * Posting threads and the owning thread share one task queue, guarded by mutex_. Run, RunUntil and
 * ProcessPending each take tasks with TakeTask and run them through RunTask, which releases the
 * lock while a task runs, so a task may Post or start a nested Run. Quit ends the innermost run by
 * setting its flag in runs_, or sets quit_pending_ when no run is active. sleepers_ lets Post skip
 * the notify when no thread is waiting.
 */
#include "base/event_loop.h"

#include <utility>

namespace qvr::base {

namespace {
thread_local Dispatcher* current_dispatcher = nullptr;
}

Dispatcher* Dispatcher::Current() {
  return current_dispatcher;
}

Dispatcher* Dispatcher::MakeCurrent(Dispatcher* dispatcher) {
  Dispatcher* previous = current_dispatcher;
  current_dispatcher = dispatcher;
  return previous;
}

// The replaced dispatcher is kept so that the destructor can put it back.
EventLoop::EventLoop() : previous_(MakeCurrent(this)) {}

EventLoop::~EventLoop() {
  // The old one is restored only while this loop is still current, so a loop made later on the
  // same thread stays current.
  if (Current() == this) MakeCurrent(previous_);
}

void EventLoop::Post(Task task) {
  bool sleeping;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    sleeping = sleepers_ > 0;
  }
  // A wake-up costs a system call; a loop that is busy finds the task without one.
  if (sleeping) wake_.notify_one();
}

void EventLoop::Sleep(std::unique_lock<std::mutex>& lock) {
  // sleepers_ changes only under the lock. Post reads it under the same mutex, so a task posted
  // just before the wait still triggers a wake-up.
  ++sleepers_;
  wake_.wait(lock);
  --sleepers_;
}

bool EventLoop::SleepUntil(std::unique_lock<std::mutex>& lock,
                           std::chrono::steady_clock::time_point deadline) {
  ++sleepers_;
  const bool woken = wake_.wait_until(lock, deadline) == std::cv_status::no_timeout;
  --sleepers_;
  return woken;
}

bool EventLoop::TakeTask(Task& task, std::unique_lock<std::mutex>& lock) {
  (void)lock;
  if (tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

void EventLoop::RunTask(Task& task, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  try {
    task();
  } catch (...) {
    if (!exception_handler_) {
      // The lock is taken again before rethrowing, because Run's catch pops runs_ under the mutex.
      lock.lock();
      throw;
    }
    exception_handler_(std::current_exception());
  }
  lock.lock();
}

void EventLoop::Run() {
  std::unique_lock lock(mutex_);
  // A Quit that came before this run ends it at once and is used up.
  bool quit = std::exchange(quit_pending_, false);
  // Quit writes through this pointer to a local, and only while holding the mutex.
  runs_.push_back(&quit);
  try {
    while (!quit) {
      Task task;
      if (!TakeTask(task, lock)) {
        Sleep(lock);
        continue;
      }
      RunTask(task, lock);
    }
  } catch (...) {
    runs_.pop_back();
    throw;
  }
  runs_.pop_back();
}

void EventLoop::SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  exception_handler_ = std::move(handler);
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  while (true) {
    lock.unlock();
    if (done()) return true;
    lock.lock();
    Task task;
    if (!TakeTask(task, lock)) {
      // On a timeout, tasks still queued are run first, and the loop returns only when the queue
      // is empty. A wake-up before the deadline just loops again.
      if (!SleepUntil(lock, deadline) && tasks_.empty()) {
        lock.unlock();
        return done();
      }
      continue;
    }
    RunTask(task, lock);
  }
}

void EventLoop::ProcessPending() {
  std::unique_lock lock(mutex_);
  // Only the tasks present now are run. If 3 are pending and one of them posts another, 3 run and
  // the new one waits for a later call.
  std::size_t count = tasks_.size();
  while (count-- > 0) {
    Task task;
    if (!TakeTask(task, lock)) break;
    RunTask(task, lock);
  }
}

void EventLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    if (runs_.empty()) {
      quit_pending_ = true;
    } else {
      *runs_.back() = true;
    }
  }
  wake_.notify_all();  // rare: no need to spare the wake-up
}

}  // namespace qvr::base
