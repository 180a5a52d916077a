/*
 * Decides whether a tray icon activation opens the settings dialog, given the kind of tray hosting
 * the icon.
 */
#include "client/tray_activation.h"

namespace qvr::client {

bool ActivationOpensSettings(TrayActivation activation, TrayHost host) {
  switch (activation) {
    case TrayActivation::kDoubleClick:
      return true;
    case TrayActivation::kClick:
      return host == TrayHost::kStatusNotifier;
    case TrayActivation::kOther:
      return false;
  }
  return false;
}

}  // namespace qvr::client
