/*
 * Checks the crash report text and the file that collects it. FormatUtc and DescribeException
 * supply a BugReport's time and exception fields, and FormatBugReport turns one report into a
 * block opened by kReportStart. BugReportLog appends such blocks to a file and skips a type and
 * message pair it has already recorded in the same log object. It also keeps the file within
 * kBugReportLimit by dropping whole reports from the front, as TrimReports does on text. Every
 * test that touches files works in its own temporary folder.
 */
#include "crash/crash_report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qvr::crash {
namespace {

// A test-local exception type, so the expected type name has to include this anonymous namespace.
class TestFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using test::CountOf;
using test::ReadFile;

// Fixed field values make formatted reports byte-for-byte predictable; only the type and message
// vary between calls.
BugReport Report(std::string type, std::string message) {
  BugReport report;
  report.time = "2026-12-11 12:00:00 UTC";
  report.program = "QVRemoteServer 0.1.0";
  report.platform = "Linux 6.1 x86_64";
  report.exception_type = std::move(type);
  report.message = std::move(message);
  report.thread = "main thread (UI)";
  return report;
}

// The cases cover the epoch, a leap day and a time far ahead. The result is read back from the
// caller's buffer through what FormatUtc returns.
TEST(CrashReportTest, FormatsUtcTimes) {
  const struct {
    std::time_t when;
    const char* text;
  } cases[] = {
      {0, "1970-01-01 00:00:00 UTC"},
      {951782400, "2000-02-29 00:00:00 UTC"},
      {1781179199, "2026-06-11 11:59:59 UTC"},
      {4102444799, "2099-12-31 23:59:59 UTC"},
  };
  for (const auto& c : cases) {
    char out[32];
    EXPECT_EQ(std::string(out, FormatUtc(c.when, out)), c.text) << c.when;
  }
}

// Types come out demangled with full namespaces, the anonymous one written as "(anonymous
// namespace)". A thrown value that is not an exception, such as an int, still gets a type name.
TEST(CrashReportTest, DescribesExceptionsByDynamicTypeAndMessage) {
  EXPECT_EQ(DescribeException(std::make_exception_ptr(std::runtime_error("a"))),
            (std::pair<std::string, std::string>{"std::runtime_error", "a"}));
  EXPECT_EQ(DescribeException(std::make_exception_ptr(TestFailure("Could not bind"))),
            (std::pair<std::string, std::string>{"qvr::crash::(anonymous namespace)::TestFailure",
                                                 "Could not bind"}));
  EXPECT_EQ(DescribeException(std::make_exception_ptr(42)).first, "int");
}

// The layout: a header line, labels padded to one width, the stack trace under its own heading,
// and one empty line that closes the block.
TEST(CrashReportTest, ReportNamesEveryFieldAndEndsWithAnEmptyLine) {
  BugReport report = Report("qvr::EXmlError", "Illegal character in node name \"a b\"");
  report.stack = "frame 1\nframe 2\n";
  EXPECT_EQ(FormatBugReport(report),
            "==== bug report ====\n"
            "date/time : 2026-12-11 12:00:00 UTC\n"
            "program   : QVRemoteServer 0.1.0\n"
            "platform  : Linux 6.1 x86_64\n"
            "exception : qvr::EXmlError\n"
            "message   : Illegal character in node name \"a b\"\n"
            "thread    : main thread (UI)\n"
            "stack trace:\nframe 1\nframe 2\n"
            "\n");
}

// Twenty-three characters is the length of the "YYYY-MM-DD hh:mm:ss UTC" layout, and rfind at 0
// checks that program starts with the prefix.
TEST(CrashReportTest, MadeReportCarriesProgramPlatformAndException) {
  const BugReport report =
      MakeBugReport(std::make_exception_ptr(std::logic_error("bad")), "main thread (UI)");
  EXPECT_EQ(report.program.rfind("QVRemoteServer ", 0), 0u);
  EXPECT_FALSE(report.platform.empty());
  EXPECT_EQ(report.exception_type, "std::logic_error");
  EXPECT_EQ(report.message, "bad");
  EXPECT_EQ(report.time.size(), 23u);
}

// TrimReports keeps the longest tail of whole reports that fits the limit: for a+b+c with a limit
// one byte below b+c, only c remains. Text before the first report start goes first. When even one
// report is too long, the result is cut to exactly limit bytes.
TEST(CrashReportTest, TrimDropsWholeReportsFromTheFront) {
  const std::string a = FormatBugReport(Report("A", "first"));
  const std::string b = FormatBugReport(Report("B", "second"));
  const std::string c = FormatBugReport(Report("C", "third"));
  const struct {
    std::string text;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {a + b + c, (a + b + c).size(), a + b + c},  // fits exactly
      {a + b + c, (b + c).size(), b + c},
      {a + b + c, (b + c).size() - 1, c},
      {"foreign text\n" + a + b, (a + b).size(), a + b},  // not a report: goes first
      {a + b, 10, a.substr(0, 10)},                       // one report alone too long
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimReports(c.text, c.limit), c.expected) << c.limit;
  }
}

// In a folder of the test's own: on Windows the default file lies in the user's real
// application-data folder, which no test may write.
TEST(CrashReportTest, RecordAppendsReportsAndMakesTheFolder) {
  // The folder chain does not exist yet, so Record must create both levels before it appends.
  test::TempDir dir;
  const auto file = dir.path() / "Quelvane" / "Remote Server" / "bugreport.txt";
  BugReportLog log(file);
  const BugReport first = Report("A", "one");
  const BugReport second = Report("B", "two");
  EXPECT_TRUE(log.Record(first));
  EXPECT_TRUE(log.Record(second));
  EXPECT_EQ(ReadFile(file), FormatBugReport(first) + FormatBugReport(second));
}

// A repeat means the same exception type and message; the time is ignored, so a later report of
// the same pair is refused with false. The memory belongs to the log object, so a fresh
// BugReportLog on the same file records the pair again.
TEST(CrashReportTest, RepeatOfTypeAndMessageIsNotRecordedAgain) {
  test::TempDir dir;
  BugReportLog log(dir.path() / "bugreport.txt");
  const BugReport report = Report("qvr::server::BindError", "in use");
  EXPECT_FALSE(log.IsRepeat(report));
  EXPECT_TRUE(log.Record(report));
  EXPECT_TRUE(log.IsRepeat(report));
  BugReport later = report;
  later.time = "2026-12-11 13:00:00 UTC";
  EXPECT_FALSE(log.Record(later));
  // Same type, other message, and same message, other type, are new exceptions.
  EXPECT_TRUE(log.Record(Report("qvr::server::BindError", "other")));
  EXPECT_TRUE(log.Record(Report("std::runtime_error", "in use")));
  EXPECT_EQ(CountOf(ReadFile(log.file()), kReportStart), 3u);
  // A new run (a new log) reports it again.
  BugReportLog next_run(log.file());
  EXPECT_TRUE(next_run.Record(report));
}

// Each report is over 300 bytes, so 400 of them overflow the limit. After the last Record the file
// must still fit, start at a report boundary, end with the newest report and have lost the first
// one. The lower bound shows that trimming drops no more than needed, because the space left is
// less than one report.
TEST(CrashReportTest, FileStaysWithinTheLimitByDroppingTheOldestReports) {
  test::TempDir dir;
  BugReportLog log(dir.path() / "bugreport.txt");
  std::string last;
  constexpr int kReports = 400;  // about 80 KB over the limit
  for (int i = 0; i < kReports; ++i) {
    BugReport report = Report("std::runtime_error", "failure number " + std::to_string(i));
    report.stack = std::string(300, 's') + '\n';
    last = FormatBugReport(report);
    ASSERT_TRUE(log.Record(report));
  }
  const std::string content = ReadFile(log.file());
  EXPECT_LE(content.size(), kBugReportLimit);
  EXPECT_GT(content.size(), kBugReportLimit - last.size());
  EXPECT_EQ(content.rfind(kReportStart, 0), 0u);  // starts with a whole report
  EXPECT_EQ(content.substr(content.size() - last.size()), last);
  EXPECT_EQ(content.find("failure number 0\n"), std::string::npos);
  // Whole reports only: every start has its last line.
  EXPECT_EQ(CountOf(content, kReportStart), CountOf(content, "thread    : "));
}

// A file that is already over the limit is cut by EnforceLimit alone. A remaining size that is a
// multiple of one report's length shows that only whole copies are kept.
TEST(CrashReportTest, EnforceLimitCutsAnOversizedFile) {
  test::TempDir dir;
  const auto file = dir.path() / "bugreport.txt";
  const std::string one = FormatBugReport(Report("A", std::string(600, 'x')));
  std::string big;
  while (big.size() <= kBugReportLimit) big += one;
  test::WriteFile(file, big);
  BugReportLog(file).EnforceLimit();
  const std::string content = ReadFile(file);
  EXPECT_LE(content.size(), kBugReportLimit);
  EXPECT_EQ(content.size() % one.size(), 0u);
}

}  // namespace
}  // namespace qvr::crash
