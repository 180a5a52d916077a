// The fatal report on POSIX: each case ends a child process the way a crash would, and the
// parent reads the report file.
#include "crash/fatal_report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "crash/crash_report.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::crash {
namespace {

// A type of its own, so the report's exception line can be checked for its full name, anonymous
// namespace included.
class TestFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using test::CountOf;
using test::ReadFile;

TEST(FatalReportDeathTest, FatalSignalAppendsAReportWithStackTrace) {
  const struct {
    int signal;
    const char* name;
  } cases[] = {{SIGSEGV, "SIGSEGV"},
               {SIGABRT, "SIGABRT"},
               {SIGFPE, "SIGFPE"},
               {SIGBUS, "SIGBUS"},
               {SIGILL, "SIGILL"}};
  // Each signal gets a fresh temporary folder, so the file holds only that child's report and the
  // check at offset 0 means the report opens the file.
  for (const auto& c : cases) {
    test::TempDir dir;
    // The folders "deep/folder" do not exist beforehand, so the report must be written there all
    // the same.
    const auto file = dir.path() / "deep" / "folder" / "bugreport.txt";
    EXPECT_EXIT(
        {
          InstallFatalReport(file);
          std::raise(c.signal);
        },
        testing::KilledBySignal(c.signal), "");
    const std::string content = ReadFile(file);
    // rfind with start position 0 can only match at offset 0, so this checks that the file begins
    // with the report start.
    EXPECT_EQ(content.rfind(kReportStart, 0), 0u) << c.name;
    EXPECT_NE(content.find(std::string("exception : fatal signal ") + c.name + "\n"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("program   : QVRemoteServer "), std::string::npos);
    EXPECT_NE(content.find("thread    : main thread\n"), std::string::npos);
    // At least one frame follows the heading.
    const auto stack = content.find("stack trace:\n");
    ASSERT_NE(stack, std::string::npos);
    // The heading is 13 characters, so more than 20 from its start means at least 8 characters of
    // frames follow it.
    EXPECT_GT(content.size(), stack + 20);
  }
}

TEST(FatalReportDeathTest, TerminateAppendsTheUncaughtException) {
  test::TempDir dir;
  const auto file = dir.path() / "bugreport.txt";
  BugReport earlier;
  earlier.exception_type = "Earlier";
  // An earlier report already fills the file, so the new one must be appended after it, not
  // written over it.
  test::WriteFile(file, FormatBugReport(earlier));
  EXPECT_EXIT(
      {
        InstallFatalReport(file);
        try {
          throw TestFailure("lost");
        } catch (...) {
          // Calling std::terminate inside the catch keeps TestFailure as the current exception,
          // which the report names; the default terminate handler then aborts, hence SIGABRT.
          std::terminate();
        }
      },
      testing::KilledBySignal(SIGABRT), "");
  const std::string content = ReadFile(file);
  // Two starts means the earlier report plus the one for terminate; the abort that follows must
  // not add a third.
  EXPECT_EQ(CountOf(content, kReportStart), 2u) << content;  // once, not again for SIGABRT
  EXPECT_NE(content.find("exception : qvr::crash::(anonymous namespace)::TestFailure\n"),
            std::string::npos)
      << content;
  EXPECT_NE(content.find("message   : terminate called after throwing: lost\n"), std::string::npos);
  EXPECT_NE(content.find("stack trace:\n"), std::string::npos);
}

}  // namespace
}  // namespace qvr::crash
