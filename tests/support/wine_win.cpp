// Wine's ntdll exports wine_get_version; Windows' ntdll does not.
#include "base/windows_api.h"

#include "tests/support/wine.h"

namespace qvr::test {

// Wine is told apart from Windows only by whether ntdll exports wine_get_version, so an empty
// result means the export is absent.
std::string WineVersion() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  using GetVersion = const char*(__cdecl*)();
  const auto get_version = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
  if (get_version == nullptr) return {};
  const char* version = get_version();
  // A null version still yields non-empty text, so callers that test for emptiness still see that
  // they run under Wine.
  return version != nullptr ? version : "unknown";
}

}  // namespace qvr::test
