// Where the report file lives on POSIX systems: the XDG data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "crash/crash_report.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace qvr::crash {
namespace {

TEST(CrashReportPath, FollowsXdgDataHome) {
  test::IsolatedUserDirs dirs;
  EXPECT_EQ(BugReportPath(), dirs.data_dir() / "Quelvane" / "Remote Server" / "bugreport.txt");
}

TEST(CrashReportPath, DefaultsToLocalShareBelowHome) {
  const test::ScopedEnvVar data_home("XDG_DATA_HOME", nullptr);
  const test::ScopedEnvVar home("HOME", "/home/someone");
  EXPECT_EQ(BugReportPath(),
            std::filesystem::path("/home/someone/.local/share/Quelvane/Remote Server/"
                                  "bugreport.txt"));
}

}  // namespace
}  // namespace qvr::crash
