// Texts between the toolkit-free rules and the Win32 API: the rules hold captions as UTF-16
// (char16_t), reports and error texts as UTF-8; the API takes UTF-16 as wchar_t, which is
// 16 bits wide on Windows.
#pragma once

#include <string>
#include <string_view>

#include "base/windows_api.h"

namespace qvr::win32_common {

std::wstring ToWide(std::u16string_view text);
std::u16string FromWide(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view text);

// The window's text (a control's caption or content).
std::wstring WindowText(HWND window);

}  // namespace qvr::win32_common
