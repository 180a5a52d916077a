/*
 * Tests WindowDispatcher, which runs posted tasks on the thread that created it when that thread
 * pumps messages. The tests pump with RunMessagesUntil, bounded by kPatience, and check task order
 * and thread, the dispatcher's place as the thread's current one, dropping of tasks still pending
 * at destruction, delivery inside a message box's modal loop, and routing of task exceptions to
 * the top-level handler. Each dispatcher lives only for its test, so Current() starts out null.
 */
#include "win32_common/window_dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/top_level.h"
#include "tests/win32_common/gui_test_support.h"
#include "win32_common/message_loop.h"
#include "win32_common/modal_box.h"

namespace qvr::win32_common {
namespace {

using test::kPatience;

TEST(WindowDispatcher, TasksFromAnotherThreadRunInOrderOnTheUiThread) {
  WindowDispatcher dispatcher;
  const DWORD ui_thread = GetCurrentThreadId();
  constexpr int kTasks = 200;
  std::vector<int> ran;
  std::vector<DWORD> threads;
  // ran and threads are written only by tasks, which run on this thread, so the worker never
  // touches them.
  std::thread worker([&] {
    for (int i = 0; i < kTasks; ++i) {
      dispatcher.Post([&, i] {
        ran.push_back(i);
        threads.push_back(GetCurrentThreadId());
      });
    }
  });
  // Joined first, so all 200 posts are queued before pumping starts.
  worker.join();
  ASSERT_TRUE(RunMessagesUntil([&] { return ran.size() == kTasks; }, kPatience));
  for (int i = 0; i < kTasks; ++i) EXPECT_EQ(ran[i], i);
  for (DWORD thread : threads) EXPECT_EQ(thread, ui_thread);
}

TEST(WindowDispatcher, IsTheThreadsCurrentDispatcherWhileItLives) {
  EXPECT_EQ(base::Dispatcher::Current(), nullptr);
  {
    WindowDispatcher outer;
    // The newest live dispatcher is current; destroying it restores the one before.
    EXPECT_EQ(base::Dispatcher::Current(), &outer);
    {
      WindowDispatcher inner;
      EXPECT_EQ(base::Dispatcher::Current(), &inner);
    }
    EXPECT_EQ(base::Dispatcher::Current(), &outer);
  }
  EXPECT_EQ(base::Dispatcher::Current(), nullptr);
}

TEST(WindowDispatcher, TasksPendingAtDestructionAreDropped) {
  bool dropped_ran = false;
  {
    WindowDispatcher going;
    going.Post([&] { dropped_ran = true; });
  }
  // Messages are delivered in the order posted, so once a later task has run, the wake-up
  // of the dropped one would have been handled.
  WindowDispatcher staying;
  bool later_ran = false;
  staying.Post([&] { later_ran = true; });
  ASSERT_TRUE(RunMessagesUntil([&] { return later_ran; }, kPatience));
  EXPECT_FALSE(dropped_ran);
}

TEST(WindowDispatcher, ModalLoopOfAMessageBoxDeliversTheTasksBehind) {
  WindowDispatcher dispatcher;
  test::Watchdog watchdog;
  std::vector<std::string> steps;
  int answer = 0;
  dispatcher.Post([&] {
    steps.push_back("box opens");
    // Blocks in the box's modal loop, which dispatches the second task below.
    answer = ModalBox::Show(nullptr, BoxIcon::kError, L"Dispatcher test", L"Nested loop");
    steps.push_back("box closed");
  });
  dispatcher.Post([&] {
    HWND box = test::FindVisibleWindow(L"Dispatcher test");
    // If the box is not found, nothing closes it and the watchdog ends it, which the last check
    // catches.
    steps.push_back(box != nullptr ? "task inside the box's loop" : "task without the box");
    if (box != nullptr) PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  // The third step is logged only after the box has closed and the first task resumes.
  ASSERT_TRUE(RunMessagesUntil([&] { return steps.size() == 3; }, kPatience));
  EXPECT_EQ(steps,
            (std::vector<std::string>{"box opens", "task inside the box's loop", "box closed"}));
  EXPECT_EQ(answer, IDOK);
  EXPECT_FALSE(watchdog.fired());
}

TEST(WindowDispatcher, ExceptionOfATaskGoesToTheTopLevelHandlerAndTheLoopGoesOn) {
  std::vector<std::string> reported;
  const base::ExceptionHandler previous = base::SetTopLevelHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported.push_back(e.what());
    }
  });
  WindowDispatcher dispatcher;
  bool next_ran = false;
  // The exception goes to the handler installed above, and the next task still runs.
  dispatcher.Post([] { throw std::runtime_error("task failed"); });
  dispatcher.Post([&] { next_ran = true; });
  const bool done = RunMessagesUntil([&] { return next_ran; }, kPatience);
  // Restored before the ASSERT, so a timeout does not leave this test's handler installed.
  base::SetTopLevelHandler(previous);
  ASSERT_TRUE(done);
  EXPECT_EQ(reported, std::vector<std::string>{"task failed"});
}

}  // namespace
}  // namespace qvr::win32_common
