#include "win32_common/parent_console.h"

#include <cstdio>

#include "base/windows_api.h"

namespace qvr::win32_common {

namespace {

bool Missing(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

bool AttachParentConsole() {
  const bool in = Missing(STD_INPUT_HANDLE);
  const bool out = Missing(STD_OUTPUT_HANDLE);
  const bool err = Missing(STD_ERROR_HANDLE);
  if (!out && !err) return false;  // the parent gave us somewhere to write
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  // The C runtime set its streams up before, without handles; they are opened anew on the
  // console. std::cout and std::cerr write through them.
  if (in) (void)std::freopen("CONIN$", "r", stdin);
  if (out) (void)std::freopen("CONOUT$", "w", stdout);
  if (err) (void)std::freopen("CONOUT$", "w", stderr);
  return true;
}

}  // namespace qvr::win32_common
