// The stop-signal waiter with real signals, sent to the test's own process. The cases that
// end a process run in a child of their own (death tests).
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "base/stop_signals.h"
#include "tests/support/eventually.h"

namespace qvr::base {
namespace {

class StopSignalsTest : public ::testing::Test {
 protected:
  // The children of the death tests start afresh: this process has threads of its waiters.
  StopSignalsTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StopSignalsTest, EachStopSignalIsTakenByTheWaiter) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    HoldStopRequests();
    std::atomic<int> calls{0};
    StopSignalWaiter waiter([&] { ++calls; });
    ::kill(::getpid(), number);
    EXPECT_TRUE(test::Eventually([&] { return calls.load() == 1; })) << number;
  }
}

TEST_F(StopSignalsTest, ARequestBeforeTheWaiterWaitsForIt) {
  HoldStopRequests();
  ::kill(::getpid(), SIGTERM);  // held: the process goes on
  std::atomic<int> calls{0};
  StopSignalWaiter waiter([&] { ++calls; });
  EXPECT_TRUE(test::Eventually([&] { return calls.load() == 1; }));
}

TEST_F(StopSignalsTest, ASecondRequestEndsTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        HoldStopRequests();
        std::atomic<bool> taken{false};
        StopSignalWaiter waiter([&] { taken = true; });
        ::kill(::getpid(), SIGINT);
        if (!test::Eventually([&] { return taken.load(); })) std::_Exit(3);
        ::kill(::getpid(), SIGINT);
        test::Eventually([] { return false; });  // the signal ends the process meanwhile
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(StopSignalsTest, ARequestAfterTheWaiterIsHeldWhileTheExitRuns) {
  EXPECT_EXIT(
      {
        HoldStopRequests();
        {
          std::atomic<bool> taken{false};
          StopSignalWaiter waiter([&] { taken = true; });
          ::kill(::getpid(), SIGTERM);
          if (!test::Eventually([&] { return taken.load(); })) std::_Exit(3);
        }
        ::kill(::getpid(), SIGTERM);
        sigset_t pending;
        sigpending(&pending);
        std::_Exit(sigismember(&pending, SIGTERM) == 1 ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StopSignalsTest, WritingIntoAPipeWithoutReaderFails) {
  EXPECT_EXIT(
      {
        IgnoreBrokenPipes();
        int ends[2];
        if (::pipe(ends) != 0) std::_Exit(3);
        ::close(ends[0]);
        const bool failed = ::write(ends[1], "x", 1) < 0;
        std::_Exit(failed && errno == EPIPE ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qvr::base
