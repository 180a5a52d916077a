/*
 * Shows either the system message box (Show) or a box with caller-given buttons (Choose). Each
 * call is first recorded in a process-wide list, and it is answered from a queue when a test has
 * queued an answer. Choose builds an in-memory dialog template whose controls have placeholder
 * places. ChoiceProcedure lays them out on WM_INITDIALOG from the measured text in the dialog's
 * font, then ends the dialog with a shifted result that Choose maps back to a button index or -1.
 * Show and Choose each take answers only from their own queue.
 */
#include "win32_common/modal_box.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/top_level.h"
#include "win32_common/dialog_template.h"
#include "win32_common/win32_error.h"

namespace qvr::win32_common {

namespace {

// Process-wide: queued answers for Show, queued indices for Choose, and the title and text of
// every box asked for.
struct Pending {
  std::deque<int> answers;
  std::deque<int> choices;
  std::vector<ModalBox::Asked> asked;
};

Pending& State() {
  static Pending state;
  return state;
}

// Pops the oldest entry, so answers are used in the order they were set; nullopt on an empty
// queue.
std::optional<int> TakeFirst(std::deque<int>& queue) {
  if (queue.empty()) return std::nullopt;
  const int first = queue.front();
  queue.pop_front();
  return first;
}

void Remember(std::wstring_view title, std::wstring_view text) {
  State().asked.push_back({std::wstring(title), std::wstring(text)});
}

// MessageBoxW's flag for the icon; kNone adds no flag.
UINT IconStyle(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kInformation:
      return MB_ICONINFORMATION;
    case BoxIcon::kWarning:
      return MB_ICONWARNING;
    case BoxIcon::kError:
      return MB_ICONERROR;
    case BoxIcon::kQuestion:
      return MB_ICONQUESTION;
    case BoxIcon::kNone:
      break;
  }
  return 0;
}

// The icon for the Choose box; nullptr for kNone leaves the icon control zero-sized.
const wchar_t* SystemIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kInformation:
      return IDI_INFORMATION;
    case BoxIcon::kWarning:
      return IDI_WARNING;
    case BoxIcon::kError:
      return IDI_ERROR;
    case BoxIcon::kQuestion:
      return IDI_QUESTION;
    case BoxIcon::kNone:
      break;
  }
  return nullptr;
}

// --- the Choose box: a template with placeholder places, laid out when it opens ----------

struct ChoiceSetup {
  BoxIcon icon;
  // Matched to the controls numbered from kChoiceFirstButtonId upward.
  std::size_t buttons;
};

// DialogBox answers -1 for its own failure, so the results are shifted by one.
constexpr INT_PTR kClosed = 0;
// Button 0 ends the dialog with 1, button 2 with 3; Choose subtracts ResultOfButton(0) to get the
// index back.
INT_PTR ResultOfButton(int index) {
  return index + 1;
}

// Distances in dialog units (those of the system's message boxes), turned into pixels of
// the dialog's font and DPI when the box opens.
struct Metrics {
  int margin_x, margin_y, gap, icon_gap, button_height, button_min_width, button_padding,
      text_max_width;
};

// MapDialogRect scales left and right by the font's average character width and top and bottom by
// its height. For that reason the button's width 50 goes in left and its height 14 in top.
Metrics MeasureMetrics(HWND dialog) {
  RECT units{7, 7, 4, 10};
  MapDialogRect(dialog, &units);
  RECT button{50, 14, 8, 0};
  MapDialogRect(dialog, &button);
  RECT text{280, 0, 0, 0};
  MapDialogRect(dialog, &text);
  return {static_cast<int>(units.left),   static_cast<int>(units.top),
          static_cast<int>(units.right),  static_cast<int>(units.bottom),
          static_cast<int>(button.top),   static_cast<int>(button.left),
          static_cast<int>(button.right), static_cast<int>(text.left)};
}

struct Extent {
  int width;
  int height;
};

// DT_CALCRECT only measures: DrawTextW grows rect to fit and draws nothing. With DT_SINGLELINE the
// width becomes the caption's; with DT_WORDBREAK the lines wrap at max_width and the height grows.
Extent MeasureText(HWND control, HDC dc, int max_width, UINT flags) {
  // One extra character for the terminator that GetWindowTextW writes; the length it returns
  // leaves it out.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  RECT rect{0, 0, max_width, 0};
  DrawTextW(dc, text.c_str(), length, &rect, DT_CALCRECT | flags);
  return {static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

void LayOutChoice(HWND dialog, const ChoiceSetup& setup) {
  const Metrics m = MeasureMetrics(dialog);
  HDC dc = GetDC(dialog);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  // Measuring is done in the dialog's own font, not the DC's default font; the old font is
  // restored before the DC is released.
  const HGDIOBJ old_font = SelectObject(dc, font);

  std::vector<int> widths;
  int row_width = 0;
  for (std::size_t i = 0; i < setup.buttons; ++i) {
    HWND button = GetDlgItem(dialog, ModalBox::kChoiceFirstButtonId + static_cast<int>(i));
    const Extent caption = MeasureText(button, dc, 0, DT_SINGLELINE);
    // A button is never narrower than the minimum; a caption wider than the minimum minus twice
    // the padding widens its button.
    widths.push_back(std::max(m.button_min_width, caption.width + 2 * m.button_padding));
    row_width += widths.back() + (i > 0 ? m.gap : 0);
  }

  HWND icon = GetDlgItem(dialog, ModalBox::kChoiceIconId);
  int icon_width = 0;
  int icon_height = 0;
  if (const wchar_t* system_icon = SystemIcon(setup.icon)) {
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, system_icon)), 0);
    icon_width = GetSystemMetrics(SM_CXICON);
    icon_height = GetSystemMetrics(SM_CYICON);
  }
  const int text_left = m.margin_x + (icon_width > 0 ? icon_width + m.icon_gap : 0);
  HWND text = GetDlgItem(dialog, ModalBox::kChoiceTextId);
  // Text wraps at the standard width, or at the button row's width when the row is wider, so that
  // it spans the row.
  const int text_limit = std::max(m.text_max_width, row_width - (text_left - m.margin_x));
  const Extent text_size = MeasureText(text, dc, text_limit,
                                       DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL);
  SelectObject(dc, old_font);
  ReleaseDC(dialog, dc);

  const int content_height = std::max(text_size.height, icon_height);
  // Example: margin 11, icon 32 and icon gap 15 give text_left 58; text 200 wide ends at 258, and
  // a row 160 wide ends at 171; the client width is 258 + 11 = 269.
  const int client_width =
      std::max(text_left + text_size.width, m.margin_x + row_width) + m.margin_x;
  // Twice the margin separates the content from the buttons.
  const int buttons_top = m.margin_y + content_height + 2 * m.margin_y;
  const int client_height = buttons_top + m.button_height + m.margin_y;

  MoveWindow(icon, m.margin_x, m.margin_y, icon_width, icon_height, FALSE);
  // The text sits beside the middle of the icon when it is shorter than the icon.
  MoveWindow(text, text_left, m.margin_y + (content_height - text_size.height) / 2, text_size.width,
             text_size.height, FALSE);
  // The row is right-aligned: it starts row_width before the right margin.
  int x = client_width - m.margin_x - row_width;
  for (std::size_t i = 0; i < setup.buttons; ++i) {
    HWND button = GetDlgItem(dialog, ModalBox::kChoiceFirstButtonId + static_cast<int>(i));
    MoveWindow(button, x, buttons_top, widths[i], m.button_height, FALSE);
    x += widths[i] + m.gap;
  }

  // AdjustWindowRectEx grows the client rectangle by the caption and frame for the dialog's
  // styles, which gives the outer size.
  RECT frame{0, 0, client_width, client_height};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The box is centred in the work area of the monitor the dialog is on, or of the primary monitor
  // if it is on none.
  GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const int width = static_cast<int>(frame.right - frame.left);
  const int height = static_cast<int>(frame.bottom - frame.top);
  const RECT& work = monitor.rcWork;
  SetWindowPos(dialog, nullptr, static_cast<int>(work.left + (work.right - work.left - width) / 2),
               static_cast<int>(work.top + (work.bottom - work.top - height) / 2), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ChoiceProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      base::RunGuarded(
          [&] { LayOutChoice(dialog, *reinterpret_cast<const ChoiceSetup*>(lparam)); });
      return TRUE;  // the focus goes to the first button, the default one
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      // Any id from kChoiceFirstButtonId upward is a button; IDCANCEL comes from Escape or the
      // close box; other commands are ignored.
      if (id >= ModalBox::kChoiceFirstButtonId) {
        EndDialog(dialog, ResultOfButton(id - ModalBox::kChoiceFirstButtonId));
      } else if (id == IDCANCEL) {
        EndDialog(dialog, kClosed);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Every control gets a 1x1 placeholder place, and the 100x50 size is replaced too; LayOutChoice
// sets the real ones.
DialogTemplate ChoiceTemplate(std::wstring_view title, std::wstring_view text,
                              const std::vector<std::wstring>& buttons) {
  // DS_SETFOREGROUND: a tray program is not in the foreground when it asks. WS_VISIBLE:
  // shown as soon as it is laid out, not only when the loop first finds nothing to do.
  DialogTemplate dialog(
      title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_SETFOREGROUND,
      100, 50);
  dialog.AddControl(ControlClass::kStatic, L"", ModalBox::kChoiceIconId, SS_ICON, 0, 0, 1, 1);
  dialog.AddControl(ControlClass::kStatic, text, ModalBox::kChoiceTextId, SS_LEFT | SS_NOPREFIX, 0,
                    0, 1, 1);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The first button is the default one (Enter) and starts the tab group.
    const DWORD kind = i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    dialog.AddControl(ControlClass::kButton, buttons[i],
                      static_cast<WORD>(ModalBox::kChoiceFirstButtonId + i),
                      kind | WS_TABSTOP | (i == 0 ? WS_GROUP : 0), 0, 0, 1, 1);
  }
  return dialog;
}

}  // namespace

int ModalBox::Show(HWND owner, BoxIcon icon, std::wstring_view title, std::wstring_view text,
                   UINT buttons) {
  // Recorded before the queue is checked, so pre-answered boxes are listed too.
  Remember(title, text);
  if (auto answer = TakeFirst(State().answers)) return *answer;
  const std::wstring caption(title);
  const std::wstring message(text);
  const int answer = MessageBoxW(owner, message.c_str(), caption.c_str(),
                                 buttons | IconStyle(icon) | MB_SETFOREGROUND);
  // MessageBoxW returns 0 only when it fails.
  if (answer == 0) ThrowLastError("MessageBoxW");
  return answer;
}

int ModalBox::Choose(HWND owner, BoxIcon icon, std::wstring_view title, std::wstring_view text,
                     const std::vector<std::wstring>& buttons) {
  // An empty list is refused before anything is recorded.
  if (buttons.empty()) throw std::invalid_argument("a choice needs at least one button");
  Remember(title, text);
  if (auto choice = TakeFirst(State().choices)) return *choice;
  const DialogTemplate dialog = ChoiceTemplate(title, text, buttons);
  // setup stays on this stack frame until DialogBoxIndirectParamW returns, which covers the
  // WM_INITDIALOG that reads it.
  ChoiceSetup setup{icon, buttons.size()};
  const INT_PTR result =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), owner, &ChoiceProcedure,
                              reinterpret_cast<LPARAM>(&setup));
  // -1 is DialogBox's own failure; the shift by one keeps it apart from every button and from
  // kClosed.
  if (result == -1) ThrowLastError("DialogBoxIndirectParamW");
  // kClosed gives -1; a result of 3 gives button 2.
  return result == kClosed ? -1 : static_cast<int>(result - ResultOfButton(0));
}

void ModalBox::SetNextAnswer(int answer) {
  State().answers.push_back(answer);
}
void ModalBox::SetNextChoice(int index) {
  State().choices.push_back(index);
}
const std::vector<ModalBox::Asked>& ModalBox::AskedSoFar() {
  return State().asked;
}
std::size_t ModalBox::PendingAnswers() {
  return State().answers.size() + State().choices.size();
}
void ModalBox::Reset() {
  // Assigning a fresh Pending empties both queues and the list of boxes asked for.
  State() = {};
}

}  // namespace qvr::win32_common
