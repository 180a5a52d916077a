// The stop-signal waiter without a signal: the deadline, and an end before any request.
#include "base/stop_signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "tests/support/eventually.h"

namespace qvr::base {
namespace {

using namespace std::chrono_literals;

TEST(StopSignalWaiter, DeadlineCountsAsARequestOnce) {
  HoldStopRequests();
  std::atomic<int> calls{0};
  StopSignalWaiter waiter([&] { ++calls; }, std::chrono::steady_clock::now() + 20ms);
  EXPECT_TRUE(test::Eventually([&] { return calls.load() > 0; }));
  EXPECT_EQ(calls.load(), 1);
}

TEST(StopSignalWaiter, EndedBeforeAnyRequestCallsNothing) {
  HoldStopRequests();
  std::atomic<int> calls{0};
  {
    StopSignalWaiter without_deadline([&] { ++calls; });
    StopSignalWaiter far_deadline([&] { ++calls; }, std::chrono::steady_clock::now() + 1h);
  }
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace qvr::base
