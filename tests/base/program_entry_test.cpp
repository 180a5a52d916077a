// The command line both programs share, read without starting anything.
#include "base/program_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvr::base {
namespace {

// `args` without the program name; the answer points into them.
CommandLine Read(std::vector<std::string>& args) {
  std::string program = "QVRemoteServer";
  std::vector<char*> argv = {program.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return ReadCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(CommandLine, OwnOptionsAndTheFirstOtherArgument) {
  using Request = CommandLine::Request;
  const struct {
    std::vector<std::string> args;
    Request request;
    bool headless;
    const char* other;  // none: null
  } cases[] = {
      {{}, Request::kRun, false, nullptr},
      {{"--headless"}, Request::kRun, true, nullptr},
      {{"--help"}, Request::kHelp, false, nullptr},
      {{"--version"}, Request::kVersion, false, nullptr},
      {{"--headless", "--help"}, Request::kHelp, true, nullptr},
      {{"--version", "--help"}, Request::kVersion, false, nullptr},  // the first decides
      {{"--bogus", "--help"}, Request::kHelp, false, "--bogus"},
      {{"-platform", "offscreen", "--headless"}, Request::kRun, true, "-platform"},
      {{"-headless"}, Request::kRun, false, "-headless"},  // one dash is not ours
      {{"--HEADLESS"}, Request::kRun, false, "--HEADLESS"},
      {{"", "--headless"}, Request::kRun, true, ""},  // an empty argument is none of ours
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    const CommandLine line = Read(args);
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(line.request, c.request) << what;
    EXPECT_EQ(line.headless, c.headless) << what;
    EXPECT_EQ(line.other, c.other ? std::optional<std::string_view>(c.other) : std::nullopt)
        << what;
  }
}

}  // namespace
}  // namespace qvr::base
