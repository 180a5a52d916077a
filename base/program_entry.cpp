/*
 * Reads the command line and answers --help or --version. Otherwise it prepares the process and
 * runs the tray program or the headless one. An argument that is not ours is accepted only when
 * the tray program will run, and an exception that escapes either run becomes exit status 1.
 */
#include "base/program_entry.h"

#include <exception>
#include <iostream>

#include "base/process_limits.h"
#include "base/stop_signals.h"
#include "base/version.h"

namespace qvr::base {

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  // The scan starts at 1 to skip the program name. --help and --version return at once, so in "a
  // --version --help" the --version wins.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      line.request = CommandLine::Request::kHelp;
      return line;
    }
    if (arg == "--version") {
      line.request = CommandLine::Request::kVersion;
      return line;
    }
    if (arg == "--headless") {
      line.headless = true;
    } else if (!line.other) {
      // Only the first unknown argument is kept, and it is named in the error.
      line.other = arg;
    }
  }
  return line;
}

int RunProgram(const ProgramEntry& program, int argc, char** argv) {
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.request) {
    case CommandLine::Request::kHelp:
      std::cout << program.usage;
      return 0;
    case CommandLine::Request::kVersion:
      std::cout << program.name << " " << kVersion << "\n";
      return 0;
    case CommandLine::Request::kRun:
      break;
  }
  // With --headless, tray_available is never asked.
  const bool tray = !line.headless && program.tray_available();
  if (!tray && line.other) {
    std::cerr << program.name << ": unknown argument \"" << *line.other << "\"\n" << program.usage;
    return 2;
  }

  // These run before prepare, so any thread that prepare starts inherits the blocked stop signals.
  IgnoreBrokenPipes();
  HoldStopRequests();
  // Every relay connection and every slot writer holds a descriptor.
  RaiseOpenFileLimit();
  try {
    if (program.prepare) program.prepare();
    if (tray) return program.run_tray(argc, argv);
    if (!line.headless) {
      // Without a display, or built without the tray program.
      std::cerr << program.name << ": no display or tray program, running headless" << std::endl;
    }
    return program.run_headless();
  } catch (const std::exception& e) {
    std::cerr << program.name << ": " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace qvr::base
