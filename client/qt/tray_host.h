// The kind of notification area that hosts the tray icon (client/tray_rules.h).
#pragma once

#include "client/tray_rules.h"

namespace qvr::client::qt {

// Asked right after the tray icon is made: Qt chooses the host for the program then, once.
client::TrayHost CurrentTrayHost();

}  // namespace qvr::client::qt
