// Builds without the GUI have no tray program; the program runs headless.
#include <stdexcept>

#include "client/tray_entry.h"

namespace qvr::client {

bool TrayProgramAvailable() {
  return false;
}

int RunTrayProgram(int /*argc*/, char** /*argv*/) {
  throw std::logic_error("built without the tray program");
}

}  // namespace qvr::client
