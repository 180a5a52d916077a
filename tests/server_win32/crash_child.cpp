// A program that dies as a program may: it installs the fatal report into the file named by
// its first argument, then ends by an access violation ("access") or by an exception nobody
// catches ("throw"). The tray program's test runs it and reads the report it leaves.
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "crash/fatal_report.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qvr::crash::InstallFatalReport(std::filesystem::path(argv[1]));
  if (std::strcmp(argv[2], "access") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (std::strcmp(argv[2], "throw") == 0) throw std::runtime_error("left unhandled");
  return 3;
}
