/*
 * Converts text between char16_t, UTF-8 and the wchar_t strings Win32 takes, and reads a window's
 * text.
 */
#include "win32_common/text.h"

#include "base/codepage.h"

namespace qvr::win32_common {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Win32 API's wide text is UTF-16");

std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

std::u16string FromWide(std::wstring_view text) {
  return std::u16string(text.begin(), text.end());
}

std::wstring Utf8ToWide(std::string_view utf8) {
  return ToWide(base::Utf8ToUtf16(utf8));
}

std::string WideToUtf8(std::wstring_view text) {
  return base::Utf16ToUtf8(FromWide(text));
}

std::wstring WindowText(HWND window) {
  // The extra slot holds the null GetWindowTextW writes; the resize keeps only the count it
  // returns, so a failed read gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace qvr::win32_common
