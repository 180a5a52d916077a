// The command line of both programs, as processes: what they answer before anything starts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

namespace qvr::test {
namespace {

struct CommandLineCase {
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string output_start;  // of standard output, then standard error
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
  *out << c.program << " " << ::testing::PrintToString(c.args);
}

// No display: every argument that is none of the programs' own is refused.
const ChildOptions kNoDisplay = {
    .env = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}, {"QT_QPA_PLATFORM", {}}}};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, AnswersWithoutStarting) {
  const CommandLineCase& c = GetParam();
  ChildProcess child(c.program, c.args, kNoDisplay);
  EXPECT_EQ(child.Wait(), c.status);
  const std::string output = child.out() + child.err();
  EXPECT_EQ(output.rfind(c.output_start, 0), 0u) << output;
}

// The same answers from both programs, each in its own name.
std::vector<CommandLineCase> Cases() {
  std::vector<CommandLineCase> cases;
  for (const auto& [program, name] :
       {std::pair<std::string, std::string>{QVR_SERVER_PROGRAM, "QVRemoteServer"},
        {QVR_CLIENT_PROGRAM, "QVRemoteClient"}}) {
    const std::string usage = "Usage: " + name + " [--headless | --help | --version]\n";
    const std::string refused = name + ": unknown argument ";
    cases.insert(cases.end(),
                 {{program, {"--version"}, 0, name + " " + QVR_PROJECT_VERSION + "\n"},
                  {program, {"--help"}, 0, usage},
                  {program, {"--headless", "--help"}, 0, usage},
                  {program, {"--help", "--bogus"}, 0, usage},
                  {program, {"--headless", "--bogus"}, 2, refused + "\"--bogus\"\n" + usage},
                  // A toolkit option, with no tray program to take it.
                  {program, {"-platform", "offscreen"}, 2, refused + "\"-platform\"\n" + usage}});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, CommandLineTest, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace qvr::test
