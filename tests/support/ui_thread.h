// A thread that runs an EventLoop, standing in for the programs' UI thread. Header only and
// without GoogleTest, so that the benchmarks use it as the tests do.
#pragma once

#include <future>
#include <thread>
#include <utility>

#include "base/event_loop.h"

namespace qvr::test {

class UiThread {
 public:
  UiThread() {
    std::promise<base::EventLoop*> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] {
      base::EventLoop loop;
      ready.set_value(&loop);
      loop.Run();
      // The loop goes only once Quit has returned on the thread that called it.
      released_.get_future().wait();
      loop.ProcessPending();  // tasks posted before the quit still run
    });
    loop_ = started.get();
  }

  ~UiThread() {
    loop_->Quit();
    released_.set_value();
    thread_.join();
  }

  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  base::EventLoop& loop() { return *loop_; }

  // Runs `f` on the UI thread and waits for it; rethrows what it threw.
  template <typename F>
  auto Call(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    loop_->Post([&task] { task(); });
    return result.get();
  }

 private:
  std::promise<void> released_;
  std::thread thread_;
  base::EventLoop* loop_ = nullptr;
};

}  // namespace qvr::test
