// Which activation of the tray icon opens the client's settings dialog, by the kind of
// notification area that hosts the icon.
#pragma once

namespace qvr::client {

// An XEmbed tray and the Windows notification area report a double click (after the single
// click of its first press). A StatusNotifier host (KDE Plasma, Xfce's status tray, GNOME's
// AppIndicator extension) never does: it only reports "Activate", its one primary click.
enum class TrayHost { kReportsDoubleClicks, kStatusNotifier };

enum class TrayActivation { kClick, kDoubleClick, kOther };

// The double click opens the dialog; where the host has none, its "Activate" stands in for
// it. Elsewhere a single click does nothing, so that the first click of a double click does
// not open the dialog by itself.
bool ActivationOpensSettings(TrayActivation activation, TrayHost host);

}  // namespace qvr::client
