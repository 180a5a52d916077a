#include "win32_common/dialog_template.h"

namespace qvr::win32_common {

namespace {
// Where the number of controls sits in DLGTEMPLATEEX: after dlgVer, signature, helpID,
// exStyle and style (2 + 2 + 4 + 4 + 4 bytes).
constexpr std::size_t kControlCountWord = 8;
}  // namespace

DialogTemplate::DialogTemplate(std::wstring_view title, DWORD style, short width, short height) {
  words_.push_back(1);       // dlgVer
  words_.push_back(0xFFFF);  // signature: the extended form
  AppendDword(0);            // helpID
  AppendDword(0);            // exStyle
  AppendDword(style | DS_SHELLFONT);
  words_.push_back(0);  // controls, counted as they are added
  for (short value : {short{0}, short{0}, width, height}) {
    words_.push_back(static_cast<WORD>(value));
  }
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the predefined dialog class
  AppendText(title);
  words_.push_back(8);    // point size
  words_.push_back(400);  // weight: normal
  words_.push_back(0);    // italic (low byte) and character set (high byte): default
  AppendText(L"MS Shell Dlg");
}

void DialogTemplate::AddControl(ControlClass control_class, std::wstring_view text, WORD id,
                                DWORD style, short x, short y, short width, short height) {
  AlignToDword();
  AppendDword(0);  // helpID
  AppendDword(0);  // exStyle
  AppendDword(style | WS_CHILD | WS_VISIBLE);
  for (short value : {x, y, width, height}) words_.push_back(static_cast<WORD>(value));
  AppendDword(id);
  words_.push_back(0xFFFF);  // the class given by its atom
  words_.push_back(static_cast<WORD>(control_class));
  AppendText(text);
  words_.push_back(0);  // no creation data
  ++controls_;
  words_[kControlCountWord] = static_cast<WORD>(controls_);
}

void DialogTemplate::AppendText(std::wstring_view text) {
  for (wchar_t c : text) words_.push_back(static_cast<WORD>(c));
  words_.push_back(0);
}

void DialogTemplate::AppendDword(DWORD value) {
  words_.push_back(static_cast<WORD>(value & 0xFFFF));
  words_.push_back(static_cast<WORD>(value >> 16));
}

void DialogTemplate::AlignToDword() {
  if (words_.size() % 2 != 0) words_.push_back(0);
}

}  // namespace qvr::win32_common
