/*
 * Reads the screen's DPI and scales sizes to it; Font owns one GDI font made in its constructor
 * and deleted in its destructor.
 */
#include "win32_common/font.h"

#include <string>

#include "win32_common/win32_error.h"

namespace qvr::win32_common {

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

int ScalePixels(int pixels, int dpi) {
  // MulDiv rounds rather than truncating: 15 pixels at 144 DPI is 22.5, returned as 23.
  return MulDiv(pixels, dpi, 96);
}

Font::Font(std::wstring_view family, int points, int dpi) {
  const std::wstring name(family);
  // A negative height asks for the character height, as a font size in points means.
  font_ = CreateFontW(-MulDiv(points, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, name.c_str());
  if (font_ == nullptr) ThrowLastError("CreateFontW");
}

Font::~Font() {
  DeleteObject(font_);
}

}  // namespace qvr::win32_common
