// A dialog template built in memory (the DLGTEMPLATEEX form a resource compiler writes),
// for dialogs whose controls are known only at run time, such as a box with a given list of
// buttons. Places and sizes are in dialog units, so the dialog follows its font and the DPI.
#pragma once

#include <string_view>
#include <vector>

#include "base/windows_api.h"

namespace qvr::win32_common {

// The system's predefined control classes, by their atoms.
enum class ControlClass : WORD {
  kButton = 0x0080,
  kEdit = 0x0081,
  kStatic = 0x0082,
};

class DialogTemplate {
 public:
  // A dialog in the shell's dialog font ("MS Shell Dlg", 8 points): DS_SHELLFONT is added
  // to `style`.
  DialogTemplate(std::wstring_view title, DWORD style, short width, short height);

  void AddControl(ControlClass control_class, std::wstring_view text, WORD id, DWORD style, short x,
                  short y, short width, short height);

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
  int control_count() const { return controls_; }

 private:
  void AppendText(std::wstring_view text);
  void AppendDword(DWORD value);
  void AlignToDword();

  // Words keep the template's 16-bit alignment; a vector's storage is DWORD-aligned.
  std::vector<WORD> words_;
  int controls_ = 0;
};

}  // namespace qvr::win32_common
