// The kind of notification area that hosts the tray icon, and Qt's activation reasons in the
// terms of the client's activation rule (client/tray_activation.h).
#pragma once

#include <QSystemTrayIcon>

#include "client/tray_activation.h"

namespace qvr::client::qt {

// Asked right after the tray icon is made: Qt chooses the host for the program then, once.
client::TrayHost CurrentTrayHost();

inline client::TrayActivation ToTrayActivation(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return client::TrayActivation::kClick;
    case QSystemTrayIcon::DoubleClick:
      return client::TrayActivation::kDoubleClick;
    default:
      return client::TrayActivation::kOther;
  }
}

}  // namespace qvr::client::qt
