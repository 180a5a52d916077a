// The dispatcher of a Win32 UI thread: tasks posted from any thread run on the thread that
// made it, through whatever message loop that thread runs (its own, a dialog's, a menu's, a
// message box's), in the order of posting. It wakes the thread through a message-only
// window of its own, with at most one wake-up message waiting at any time.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "base/dispatcher.h"
#include "win32_common/hidden_window.h"

namespace qvr::win32_common {

class WindowDispatcher final : public base::Dispatcher {
 public:
  // Becomes the dispatcher of the constructing thread, which must run a message loop.
  WindowDispatcher();
  // Tasks still pending are dropped. On the constructing thread only.
  ~WindowDispatcher() override;
  WindowDispatcher(const WindowDispatcher&) = delete;
  WindowDispatcher& operator=(const WindowDispatcher&) = delete;

  // Thread-safe. A task that throws goes to the top-level handler (base/top_level.h).
  void Post(Task task) override;

 private:
  std::optional<LRESULT> OnMessage(UINT message);
  void RunNext();
  // Posts the wake-up message unless one is waiting; with the lock held.
  void Wake();

  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool wake_waiting_ = false;
  HiddenWindow window_;
  base::Dispatcher* previous_;
};

}  // namespace qvr::win32_common
