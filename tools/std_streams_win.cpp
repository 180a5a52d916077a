// Windows: standard input through its handle, as raw bytes (a pipe, a file or the console);
// the C streams switched to binary mode.
#include "base/windows_api.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <limits>

#include "tools/std_streams.h"

namespace qvr::tools {

void UseBinaryStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::optional<std::size_t> ReadInput(char* buffer, std::size_t capacity) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return 0;  // no input at all: empty
  const DWORD size = capacity > std::numeric_limits<DWORD>::max()
                         ? std::numeric_limits<DWORD>::max()
                         : static_cast<DWORD>(capacity);
  DWORD got = 0;
  if (ReadFile(input, buffer, size, &got, nullptr)) return got;
  // The writing end of a pipe was closed: that is the end of the input.
  if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return std::nullopt;
}

}  // namespace qvr::tools
