// A dispatcher in front of another one that counts the tasks it passes on: how a test sees
// that a hand-off to the UI thread has been posted.
#pragma once

#include <atomic>
#include <utility>

#include "base/dispatcher.h"

namespace qvr::test {

class CountingDispatcher final : public base::Dispatcher {
 public:
  explicit CountingDispatcher(base::Dispatcher& target) : target_(target) {}

  // Counted once passed on: a task counted is waiting in the target's queue, or has run.
  void Post(Task task) override {
    target_.Post(std::move(task));
    ++posted;
  }

  std::atomic<int> posted{0};

 private:
  base::Dispatcher& target_;
};

}  // namespace qvr::test
