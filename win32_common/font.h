// A font for windows whose controls are made at run time (dialogs from templates get theirs
// from the template): a family at a size in points, for the screen's DPI. Deleted with its
// owner, which must outlive every window that uses it.
#pragma once

#include <string_view>

#include "base/windows_api.h"

namespace qvr::win32_common {

// Dots per inch of the screen (the system's setting; 96 is 100 %).
int ScreenDpi();
// `pixels` at 96 DPI, scaled to `dpi`.
int ScalePixels(int pixels, int dpi);

class Font {
 public:
  // Throws when the system refuses; an unknown family falls back to the system's choice.
  Font(std::wstring_view family, int points, int dpi);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  HFONT handle() const { return font_; }

 private:
  HFONT font_;
};

}  // namespace qvr::win32_common
