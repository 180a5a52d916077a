/*
 * Tests QtDispatcher. It must become the current dispatcher and restore the previous one, run
 * tasks posted from other threads on its own thread in posting order, keep delivering inside a
 * nested QEventLoop, drop tasks still pending when destroyed, and send a task's exception to the
 * top-level handler. SpinUntil drives the Qt loop until each condition holds.
 */
#include "qt_common/qt_dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/top_level.h"
#include "tests/qt_common/spin_until.h"

namespace {

using qvr::base::Dispatcher;
using qvr::qt_common::QtDispatcher;
using qvr::test::SpinUntil;

TEST(QtDispatcherTest, BecomesCurrentAndRestoresThePreviousOne) {
  Dispatcher* before = Dispatcher::Current();
  {
    QtDispatcher dispatcher;
    EXPECT_EQ(Dispatcher::Current(), &dispatcher);
  }
  EXPECT_EQ(Dispatcher::Current(), before);
}

TEST(QtDispatcherTest, RunsTasksFromOtherThreadsOnItsOwnThreadInOrder) {
  QtDispatcher dispatcher;
  const auto gui_thread = std::this_thread::get_id();
  std::vector<int> seen;
  bool all_on_gui_thread = true;
  constexpr int kTasks = 200;
  // Every task is posted before the loop runs, so the order seen comes from the dispatcher alone.
  // `seen` is touched only on this thread, so it needs no lock.
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) {
      dispatcher.Post([&, i] {
        all_on_gui_thread = all_on_gui_thread && std::this_thread::get_id() == gui_thread;
        seen.push_back(i);
      });
    }
  });
  poster.join();
  ASSERT_TRUE(SpinUntil([&] { return seen.size() == kTasks; }));
  EXPECT_TRUE(all_on_gui_thread);
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(QtDispatcherTest, NestedLoopKeepsDeliveringTasks) {
  QtDispatcher dispatcher;
  std::vector<int> seen;
  dispatcher.Post([&] {
    seen.push_back(1);
    // Stands for a modal dialog: a nested loop that only ends when a later task ends it.
    QEventLoop nested;
    std::thread poster([&] {
      dispatcher.Post([&] { seen.push_back(2); });
      dispatcher.Post([&] { nested.quit(); });
    });
    QTimer::singleShot(10000, &nested, &QEventLoop::quit);  // safety net only
    // The outer task is blocked here. Task 2 and the quit must be delivered by this nested loop,
    // so 3 can only follow 2.
    nested.exec();
    poster.join();
    seen.push_back(3);
  });
  ASSERT_TRUE(SpinUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(QtDispatcherTest, DropsTasksPendingWhenDestroyed) {
  auto ran = std::make_shared<bool>(false);
  {
    QtDispatcher dispatcher;
    // Posted, then the dispatcher is destroyed before any event processing. The shared_ptr keeps
    // `ran` alive for as long as the task holds it.
    dispatcher.Post([ran] { *ran = true; });
  }
  // A marker posted afterwards proves the loop got its chance to deliver.
  bool marker = false;
  QTimer::singleShot(0, [&] { marker = true; });
  ASSERT_TRUE(SpinUntil([&] { return marker; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(*ran);
}

TEST(QtDispatcherTest, ExceptionInTaskGoesToTopLevelHandlerAndLaterTasksStillRun) {
  QtDispatcher dispatcher;
  std::string reported;
  auto previous = qvr::base::SetTopLevelHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported = e.what();
    }
  });
  bool later = false;
  dispatcher.Post([] { throw std::runtime_error("boom"); });
  dispatcher.Post([&] { later = true; });
  const bool done = SpinUntil([&] { return later; });
  // Restored before the ASSERT, because a failing ASSERT returns and would leave a handler that
  // refers to dead locals installed.
  qvr::base::SetTopLevelHandler(previous);
  ASSERT_TRUE(done);
  EXPECT_EQ(reported, "boom");
}

}  // namespace
