#include <cstdlib>
#include <string_view>

#include "qt_common/display.h"

namespace qvr::qt_common {

namespace {

bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
  if (EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY")) return true;
  // A platform that needs a display server (xcb, wayland) fails without one.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr) return false;
  const std::string_view name(platform);
  return name.starts_with("offscreen") || name.starts_with("minimal") || name.starts_with("vnc");
}

}  // namespace qvr::qt_common
