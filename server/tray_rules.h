// What the server's tray icon offers and does, free of any toolkit: the tooltip, the one menu
// entry "&Beenden" and what it does, and that clicks on the icon do nothing. A tray layer (Qt,
// Win32) shows these and turns its events into calls here.
#pragma once

#include <span>
#include <string_view>

namespace qvr::server {

class ServerCore;

inline constexpr std::string_view kTrayIconObjectName = "CoolTrayIcon1";
inline constexpr std::string_view kTrayMenuObjectName = "PopupMenu1";
inline constexpr std::u16string_view kTrayTooltip = u"Quelvane Remote Server";

enum class TrayCommand {
  kNothing,
  kQuit,  // stop the core (listener, then writer), take the icon away, end the program
};

struct TrayMenuEntry {
  std::string_view object_name;
  std::u16string_view caption;
  TrayCommand command;
};

// The menu, top to bottom: "&Beenden" alone. No entry is the default one.
std::span<const TrayMenuEntry> TrayMenuEntries();

// How the user touched the icon, as the tray layer tells it.
enum class TrayActivation {
  kClick,
  kDoubleClick,
  kMiddleClick,
  kMenuRequest,   // the right button or the menu key: the tray opens the menu itself
  kHostActivate,  // a StatusNotifier host's "activate"
};

// Nothing, whatever the touch: the server has no click or double-click handler.
TrayCommand CommandFor(TrayActivation activation);

// The steps the tray layer carries out.
class TrayView {
 public:
  virtual ~TrayView() = default;
  // Takes the icon out of the notification area.
  virtual void RemoveTrayIcon() = 0;
  // Ends the message loop, so the program ends; the window and its components go after it.
  virtual void EndProgram() = 0;
};

// Carries out `command`. Stopping the core first means no connection waits on the UI thread
// any more when the loop ends. What the core throws leaves to the caller (the crash reporter).
void RunTrayCommand(TrayCommand command, ServerCore& core, TrayView& view);

}  // namespace qvr::server
