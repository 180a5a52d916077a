// The server's hidden window without its widgets: the window and the test panel's controls as
// data (object names, places, captions, tab order), and what the panel's "Send" does. A tray
// layer (Qt, Win32) makes its widgets from this data and calls SendTestCommand on a press.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace qvr::server {

class ServerCore;

struct WindowLook {
  std::string_view object_name;
  std::u16string_view title;
  int width;  // client area, pixels at 96 DPI
  int height;
  std::u16string_view font_family;
  int font_points;
};
// The window exists with all its controls but is never shown.
inline constexpr WindowLook kMainWindow{"MainForm", u"MainForm", 690, 420, u"MS Shell Dlg 2", 8};

// What the memo holds before the first relayed message.
inline constexpr std::u16string_view kMemoInitialText = u"Memo1";

enum class PanelControl {
  kActionLabel,
  kParam1Label,
  kParam2Label,
  kActionEdit,
  kParam1Edit,
  kParam2Edit,
  kSendButton,
  kMemo,
};

enum class PanelControlKind { kLabel, kEdit, kButton, kMemo };

// Pixels at 96 DPI, relative to the window's client area. A label has no size of its own: it
// takes the size of its caption (width and height 0).
struct PanelPlace {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const PanelPlace&) const = default;
};

struct PanelControlLook {
  PanelControl control;
  PanelControlKind kind;
  std::string_view object_name;
  PanelPlace place;
  std::u16string_view caption;  // an edit's or the memo's initial text
  int tab_order;                // -1 for a label, which has none
};

// Every control, in the order they are made.
std::span<const PanelControlLook> TestPanelControls();
const PanelControlLook& LookOf(PanelControl control);
// The controls that take the focus, by tab order.
std::vector<PanelControl> TestPanelTabChain();

// The panel's "Send": the command document of the three texts, as they are (not checked,
// trimmed or cleared), into the slot Quelvane reads. An action the document refuses throws
// CommandDocumentError, which the caller leaves to the crash reporter; nothing is sent then.
void SendTestCommand(ServerCore& core, std::u16string_view action, std::u16string_view param1,
                     std::u16string_view param2);

}  // namespace qvr::server
