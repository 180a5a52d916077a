/*
 * Registers the common control classes and tells whether version 6 of comctl32 is in use, judged
 * from DllGetVersion or else from the path of the loaded library.
 */
#include "win32_common/common_controls.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "win32_common/win32_error.h"
#include "base/windows_api.h"

#include <commctrl.h>
#include <shlwapi.h>

namespace qvr::win32_common {

void LoadCommonControls() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  if (!InitCommonControlsEx(&controls)) ThrowLastError("InitCommonControlsEx");
}

bool UsesCommonControls6() {
  // With the manifest's activation context the name leads to the side-by-side version 6.
  HMODULE library = GetModuleHandleW(L"comctl32.dll");
  if (library == nullptr) return false;
  const auto get_version = reinterpret_cast<DLLGETVERSIONPROC>(
      reinterpret_cast<void*>(GetProcAddress(library, "DllGetVersion")));
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  if (get_version != nullptr && SUCCEEDED(get_version(&info)) && info.dwMajorVersion >= 6) {
    return true;
  }
  // Used when the version is below 6 or unknown: a path inside WinSxS under the common-controls
  // assembly counts as version 6. The path is lowercased first, so the match ignores case.
  std::wstring path(MAX_PATH, L'\0');
  // GetModuleFileNameW returns the characters written, so the resize trims the buffer. A failure
  // returns 0, which leaves an empty path that matches nothing.
  path.resize(GetModuleFileNameW(library, path.data(), static_cast<DWORD>(path.size())));
  std::transform(path.begin(), path.end(), path.begin(), towlower);
  return path.find(L"\\winsxs\\") != std::wstring::npos &&
         path.find(L"microsoft.windows.common-controls_") != std::wstring::npos;
}

}  // namespace qvr::win32_common
