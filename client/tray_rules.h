// What the client's tray icon offers and does, free of any toolkit: the hidden main window,
// the icon's tooltip, its menu entries in order and what each one does, and what a click on
// the icon does. A tray layer (Qt, Win32) shows these and turns its events into calls here.
#pragma once

#include <span>
#include <string_view>

namespace qvr::client {

class SettingsDialogModel;

// The main window that holds the icon; it is never shown.
struct MainWindowLook {
  std::string_view object_name;
  std::u16string_view title;
  int width;  // client area, pixels at 96 DPI
  int height;
  std::u16string_view font_family;
  int font_points;
};
inline constexpr MainWindowLook kMainWindow{"MainForm", u"Remote Client (Sender)", 459,
                                            292,        u"MS Shell Dlg 2",         8};

inline constexpr std::string_view kTrayIconObjectName = "CoolTrayIcon1";
inline constexpr std::string_view kTrayMenuObjectName = "pmTray";
inline constexpr std::u16string_view kTrayTooltip = u"Quelvane Remote Client (Sender)";

// What the program does for a menu entry or a click on the icon.
enum class TrayCommand {
  kNothing,
  kOpenSettings,  // open the settings dialog, or raise it when it is open already
  kQuit,          // close an open settings dialog as cancelled, then end the program
};

struct TrayMenuEntry {
  std::string_view object_name;
  std::u16string_view caption;
  TrayCommand command;
};

// The menu, top to bottom. No entry is the default one, so a double click picks none.
std::span<const TrayMenuEntry> TrayMenuEntries();

// How the user touched the icon, as the tray layer tells it. Opening the menu on the right
// button is the tray's own business and needs no command.
enum class TrayActivation {
  kClick,        // a single left click
  kDoubleClick,  // a left double click
  kMiddleClick,
  kMenuRequest,   // the right button or the menu key
  kHostActivate,  // a StatusNotifier host's "activate": such hosts have no double click
};

TrayCommand CommandFor(TrayActivation activation);

// The kind of notification area that hosts the icon. An XEmbed tray and the Windows
// notification area report a double click (after the single click of its first press); a
// StatusNotifier host (KDE Plasma, Xfce's status tray, GNOME's AppIndicator extension) never
// does: its one primary click is "activate", which the tray layer reports as kHostActivate.
enum class TrayHost { kReportsDoubleClicks, kStatusNotifier };

// The steps the tray layer carries out.
class TrayView {
 public:
  virtual ~TrayView() = default;
  // Runs the settings dialog (its ShowModal) and returns when that call returns.
  virtual void OpenSettingsDialog() = 0;
  // Closes the open settings dialog as if Cancel had been pressed.
  virtual void CancelSettingsDialog() = 0;
  // Ends the message loop, and every nested one, so the program ends.
  virtual void EndProgram() = 0;
};

// Carries out `command`. `dialog` is the settings dialog's model, or nullptr when the dialog
// is gone (at exit): opening then does nothing.
void RunTrayCommand(TrayCommand command, const SettingsDialogModel* dialog, TrayView& view);

}  // namespace qvr::client
