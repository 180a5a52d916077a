// The start-up both programs share: their command line, the process start-up, and the
// choice between the tray program and the headless one.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace qvr::base {

// What the command line asks for. The programs' own options are --headless, --help and
// --version; any other argument is left to the tray program's toolkit (Qt takes -platform,
// -session and the like), so it is refused only where no tray program runs.
struct CommandLine {
  enum class Request { kRun, kHelp, kVersion };
  Request request = Request::kRun;
  bool headless = false;
  std::optional<std::string_view> other;  // the first argument that is none of ours
};

// The first of --help and --version decides; `argv` holds the program name first.
CommandLine ReadCommandLine(int argc, char** argv);

// A program as the shared start-up sees it.
struct ProgramEntry {
  std::string_view name;               // starts every line the start-up writes: "<name>: ..."
  std::string_view usage;              // the --help text, ending with a line end
  std::function<void()> prepare = {};  // the program's own start-up, before either run
  std::function<bool()> tray_available;
  std::function<int(int argc, char** argv)> run_tray;
  std::function<int()> run_headless;
};

// Answers --help and --version; refuses an argument none of ours when no tray program is
// going to run (usage on standard error, status 2). Otherwise runs the start-up (broken
// pipes ignored, stop requests held, the open-file limit raised), then the tray program where it
// can run, else the headless one, saying so on standard error unless --headless asked for it.
// Returns the exit status; an exception that leaves either run is reported as "<name>: <what>" with
// status 1.
int RunProgram(const ProgramEntry& program, int argc, char** argv);

}  // namespace qvr::base
