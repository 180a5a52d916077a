// The Windows notification area reports double clicks.
#include "client/gui/tray_host.h"

namespace qvr::client_gui {

client::TrayHost CurrentTrayHost() {
  return client::TrayHost::kReportsDoubleClicks;
}

}  // namespace qvr::client_gui
