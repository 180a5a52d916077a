// Where the report file lives on POSIX systems: the XDG data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "crash/crash_report.h"
#include "tests/support/temp_dir.h"

namespace qvr::crash {
namespace {

TEST(CrashReportPath, FollowsXdgDataHome) {
  test::IsolatedUserDirs dirs;
  EXPECT_EQ(BugReportPath(), dirs.data_dir() / "Quelvane" / "Remote Server" / "bugreport.txt");
}

TEST(CrashReportPath, DefaultsToLocalShareBelowHome) {
  test::IsolatedUserDirs dirs;
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/someone", 1);
  const auto path = BugReportPath();
  ::setenv("HOME", old_home.c_str(), 1);
  EXPECT_EQ(path, std::filesystem::path("/home/someone/.local/share/Quelvane/Remote Server/"
                                        "bugreport.txt"));
}

}  // namespace
}  // namespace qvr::crash
