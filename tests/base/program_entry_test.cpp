// The command line both programs share, read without starting anything.
#include "base/program_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvr::base {
namespace {

CommandLine Read(std::vector<std::string> args) {
  args.insert(args.begin(), "QVRemoteServer");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OwnOptionsAndTheFirstOtherArgument) {
  using Request = CommandLine::Request;
  const struct {
    std::vector<std::string> args;
    Request request;
    bool headless;
    std::string other;
  } cases[] = {
      {{}, Request::kRun, false, ""},
      {{"--headless"}, Request::kRun, true, ""},
      {{"--help"}, Request::kHelp, false, ""},
      {{"--version"}, Request::kVersion, false, ""},
      {{"--headless", "--help"}, Request::kHelp, true, ""},
      {{"--version", "--help"}, Request::kVersion, false, ""},  // the first decides
      {{"--bogus", "--help"}, Request::kHelp, false, "--bogus"},
      {{"-platform", "offscreen", "--headless"}, Request::kRun, true, "-platform"},
      {{"-headless"}, Request::kRun, false, "-headless"},  // one dash is not ours
      {{"--HEADLESS"}, Request::kRun, false, "--HEADLESS"},
  };
  for (const auto& c : cases) {
    const CommandLine line = Read(c.args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.request, c.request) << what;
    EXPECT_EQ(line.headless, c.headless) << what;
    EXPECT_EQ(line.other, c.other) << what;
  }
}

}  // namespace
}  // namespace qvr::base
