#include "win32_common/window_dispatcher.h"

#include <utility>

#include "base/top_level.h"

namespace qvr::win32_common {

namespace {
constexpr UINT kWakeMessage = WM_APP + 1;
}

WindowDispatcher::WindowDispatcher()
    : window_(
          L"QVRemote dispatcher",
          [this](UINT message, WPARAM, LPARAM) { return OnMessage(message); },
          HiddenWindow::Kind::kMessageOnly),
      previous_(MakeCurrent(this)) {}

WindowDispatcher::~WindowDispatcher() {
  if (Current() == this) MakeCurrent(previous_);
  // Destroyed outside the lock: what a task holds may post again as it goes.
  std::deque<Task> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(tasks_);
}

void WindowDispatcher::Post(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  Wake();
}

void WindowDispatcher::Wake() {
  if (wake_waiting_) return;
  // When the thread's queue is full the post fails; the next Post tries again.
  wake_waiting_ = PostMessageW(window_.hwnd(), kWakeMessage, 0, 0) != FALSE;
}

std::optional<LRESULT> WindowDispatcher::OnMessage(UINT message) {
  if (message != kWakeMessage) return std::nullopt;
  RunNext();
  return 0;
}

void WindowDispatcher::RunNext() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    wake_waiting_ = false;
    if (tasks_.empty()) return;
    task = std::move(tasks_.front());
    tasks_.pop_front();
    // The next task's wake-up goes out before this task runs, so that a modal loop the
    // task opens delivers the tasks behind it.
    if (!tasks_.empty()) Wake();
  }
  base::RunGuarded(task);
}

}  // namespace qvr::win32_common
