/*
 * Checks RunGuarded and SetTopLevelHandler: exceptions go to the installed handler, and without a
 * handler, or when the handler itself throws, they are written to stderr. In every case the
 * program goes on.
 */
#include "base/top_level.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qvr::base {
namespace {

std::string What(std::exception_ptr error) {
  // Rethrowing is the only way to read an exception_ptr; anything not derived from std::exception
  // shows as a question mark.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

// Installs a handler for one test and puts back the one before.
class InstalledHandler {
 public:
  explicit InstalledHandler(ExceptionHandler handler)
      : previous_(SetTopLevelHandler(std::move(handler))) {}
  // Putting the previous handler back keeps one test's handler from reaching the next test.
  ~InstalledHandler() { SetTopLevelHandler(std::move(previous_)); }

 private:
  ExceptionHandler previous_;
};

TEST(TopLevelTest, RunGuardedHandsTheExceptionToTheHandlerAndReturns) {
  std::vector<std::string> seen;
  InstalledHandler installed([&](std::exception_ptr error) { seen.push_back(What(error)); });
  RunGuarded([] { throw std::logic_error("from a slot"); });
  // A RunGuarded after a handled exception still runs its function, and the handler saw only the
  // first exception.
  bool ran = false;
  RunGuarded([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(seen, (std::vector<std::string>{"from a slot"}));
}

TEST(TopLevelTest, SettingAHandlerReturnsTheOneItReplaces) {
  int first = 0;
  InstalledHandler installed([&](std::exception_ptr) { ++first; });
  ExceptionHandler replaced = SetTopLevelHandler({});
  ASSERT_TRUE(replaced);
  // Calling the returned handler proves it is the one installed above.
  replaced(nullptr);
  EXPECT_EQ(first, 1);
  SetTopLevelHandler(std::move(replaced));
}

TEST(TopLevelTest, WithoutAHandlerTheExceptionIsWrittenToStderrAndTheProgramGoesOn) {
  // An empty ExceptionHandler stands for no handler at all.
  InstalledHandler none{ExceptionHandler{}};
  testing::internal::CaptureStderr();
  RunGuarded([] { throw std::runtime_error("nobody listens"); });
  // An int checks the message for exceptions not derived from std::exception.
  RunGuarded([] { throw 42; });
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("Unhandled exception: nobody listens"), std::string::npos) << written;
  EXPECT_NE(written.find("Unhandled exception of unknown type"), std::string::npos) << written;
}

TEST(TopLevelTest, WhatTheHandlerThrowsGoesToStderrNotBackIntoTheHandler) {
  int calls = 0;
  InstalledHandler installed([&](std::exception_ptr) {
    ++calls;
    throw std::runtime_error("the handler failed");
  });
  testing::internal::CaptureStderr();
  RunGuarded([] { throw std::runtime_error("first"); });
  const std::string written = testing::internal::GetCapturedStderr();
  // One call only: the handler's own exception was written out, not passed back into the handler.
  EXPECT_EQ(calls, 1);
  EXPECT_NE(written.find("the handler failed"), std::string::npos) << written;
}

}  // namespace
}  // namespace qvr::base
