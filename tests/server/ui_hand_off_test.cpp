// The blocking hand-off between a connection thread and the UI thread.
#include "server/ui_hand_off.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_test_support.h"

namespace qvr::server {
namespace {

using Shown = std::vector<std::string>;

// Holds posted tasks until the test runs or discards them.
class HeldDispatcher final : public base::Dispatcher {
 public:
  void Post(Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  std::size_t Held() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  // Runs the tasks held now; those they post wait for the next call.
  void RunHeld() {
    for (auto& task : Take()) task();
  }
  void RunUntilIdle() {
    while (Held() > 0) RunHeld();
  }
  void DiscardAll() { Take(); }

 private:
  std::vector<Task> Take() {
    std::lock_guard lock(mutex_);
    return std::move(tasks_);
  }
  std::mutex mutex_;
  std::vector<Task> tasks_;
};

// Frames as a read brings them: `complete` ends with a terminator.
relay::Frames FramesOf(const std::string& complete, const std::string& carried = "") {
  return relay::Frames{carried, complete};
}

std::string Floods(std::size_t count) {
  return std::string(count, '\x0C');
}

TEST(QVSync, OneReadIsOneTaskRunInOrderAndTheCallerWaitsForIt) {
  HeldDispatcher ui;
  Shown shown;
  UiHandOff sync(ui, [&](std::string_view m) { shown.emplace_back(m); });
  const std::string read =
      "a\x0C"
      "b\x0C"
      "c\x0C";
  auto delivered = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(read)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  EXPECT_EQ(delivered.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ui.RunHeld();
  EXPECT_TRUE(delivered.get());
  EXPECT_EQ(shown, (Shown{"a", "b", "c"}));
  EXPECT_EQ(ui.Held(), 0u);
}

TEST(QVSync, FirstMessageJoinsTheBytesOfEarlierReads) {
  HeldDispatcher ui;
  Shown shown;
  UiHandOff sync(ui, [&](std::string_view m) { shown.emplace_back(m); });
  const std::string read =
      "C\x0C\x0C"
      "D\x0C";
  const std::string carried = "AB";
  auto delivered =
      std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(read, carried)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  ui.RunUntilIdle();
  EXPECT_TRUE(delivered.get());
  EXPECT_EQ(shown, (Shown{"ABC", "", "D"}));
}

TEST(QVSync, ExceptionInTheStepComesBackAndStopsTheRest) {
  HeldDispatcher ui;
  Shown shown;
  UiHandOff sync(ui, [&](std::string_view m) {
    if (m == "bad") throw std::runtime_error("step failed");
    shown.emplace_back(m);
  });
  const std::string read =
      "ok\x0C"
      "bad\x0C"
      "x\x0C";
  auto delivered = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(read)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  ui.RunUntilIdle();
  EXPECT_THROW(delivered.get(), std::runtime_error);
  EXPECT_EQ(shown, Shown{"ok"});
}

// A long hand-off is taken in slices; a hand-off that comes meanwhile has its turn between
// them, and each keeps its own order.
TEST(QVSync, LongHandOffLetsOthersInBetweenSlices) {
  HeldDispatcher ui;
  Shown shown;
  UiHandOff sync(ui, [&](std::string_view m) { shown.emplace_back(m); },
                 {.max_messages = 4, .max_time = std::chrono::hours(1)});
  std::string long_read;
  for (int i = 0; i < 10; ++i) long_read += "a" + std::to_string(i) + "\x0C";
  auto flood = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(long_read)); });
  ASSERT_TRUE(test::Eventually([&] { return sync.Waiting() == 1; }));
  const std::string short_read =
      "b0\x0C"
      "b1\x0C";
  auto other = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(short_read)); });
  ASSERT_TRUE(test::Eventually([&] { return sync.Waiting() == 2; }));
  ui.RunUntilIdle();
  EXPECT_TRUE(flood.get());
  EXPECT_TRUE(other.get());
  EXPECT_EQ(shown, (Shown{"a0", "a1", "a2", "a3", "b0", "b1", "a4", "a5", "a6", "a7", "a8", "a9"}));
}

TEST(QVSync, CloseReleasesWaitersAndTheirTasksDoNothing) {
  HeldDispatcher ui;
  int steps = 0;
  UiHandOff sync(ui, [&](std::string_view) { ++steps; });
  const std::string one = "1\x0C";
  const std::string two = "2\x0C";
  auto first = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(one)); });
  auto second = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(two)); });
  ASSERT_TRUE(test::Eventually([&] { return sync.Waiting() == 2; }));
  const std::size_t held = ui.Held();
  EXPECT_GE(held, 1u);
  sync.Close();
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(second.get());
  EXPECT_FALSE(sync.Deliver(FramesOf("late\x0C")));  // returns at once, posts nothing
  EXPECT_EQ(ui.Held(), held);
  ui.RunUntilIdle();
  EXPECT_EQ(steps, 0);
}

// A stop request from another thread reaches the hand-off the UI thread is working on: it
// ends after the current message, the rest is dropped, and its waiter is released.
TEST(QVSync, CloseFromAnotherThreadStopsTheHandOffInProgress) {
  HeldDispatcher ui;
  std::atomic<int> steps{0};
  std::promise<void> in_step;
  std::promise<void> go_on;
  std::shared_future<void> go_on_future = go_on.get_future().share();
  UiHandOff sync(ui, [&](std::string_view) {
    if (steps++ == 1) {
      in_step.set_value();
      go_on_future.wait();
    }
  });
  const std::string read = Floods(32768);
  auto delivered = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(read)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  std::thread ui_thread([&] { ui.RunUntilIdle(); });
  in_step.get_future().wait();
  sync.Close();  // while the UI thread is inside the second message
  go_on.set_value();
  ui_thread.join();
  EXPECT_FALSE(delivered.get());
  EXPECT_EQ(steps, 2);
}

TEST(QVSync, TaskDiscardedByTheDispatcherReleasesTheWaiter) {
  HeldDispatcher ui;
  int steps = 0;
  UiHandOff sync(ui, [&](std::string_view) { ++steps; });
  const std::string read = "1\x0C";
  auto delivered = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(read)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  ui.DiscardAll();
  EXPECT_FALSE(delivered.get());
  EXPECT_EQ(steps, 0);
  // The hand-off goes on with the next task the dispatcher keeps.
  auto again = std::async(std::launch::async, [&] { return sync.Deliver(FramesOf(read)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  ui.RunUntilIdle();
  EXPECT_TRUE(again.get());
  EXPECT_EQ(steps, 1);
}

TEST(QVSync, TasksOutliveTheHandOffSafely) {
  HeldDispatcher ui;
  int steps = 0;
  auto sync = std::make_unique<UiHandOff>(ui, [&](std::string_view) { ++steps; });
  const std::string read = "1\x0C";
  auto delivered = std::async(std::launch::async, [&] { return sync->Deliver(FramesOf(read)); });
  ASSERT_TRUE(test::Eventually([&] { return ui.Held() == 1; }));
  sync->Close();
  EXPECT_FALSE(delivered.get());
  sync.reset();
  ui.RunUntilIdle();  // a stale task after its hand-off object is gone
  EXPECT_EQ(steps, 0);
}

}  // namespace
}  // namespace qvr::server
