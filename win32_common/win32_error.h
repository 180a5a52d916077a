// Failed Win32 calls become exceptions that name the call and carry the system's error.
#pragma once

namespace qvr::win32_common {

// Throws std::system_error with GetLastError() and `call` (the failed function's name).
[[noreturn]] void ThrowLastError(const char* call);

}  // namespace qvr::win32_common
