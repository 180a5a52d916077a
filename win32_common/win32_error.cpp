#include "win32_common/win32_error.h"

#include <system_error>

#include "base/windows_api.h"

namespace qvr::win32_common {

void ThrowLastError(const char* call) {
  const DWORD error = GetLastError();
  // Some calls fail without setting an error; a zero would read as success.
  throw std::system_error(static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE),
                          std::system_category(), call);
}

}  // namespace qvr::win32_common
