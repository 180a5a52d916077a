/*
 * Standard input on POSIX: read(2) on descriptor 0, returning whatever each call delivers.
 */
#include <cerrno>

#include <unistd.h>

#include "tools/std_streams.h"

namespace qvr::tools {

// POSIX streams never translate line ends.
void UseBinaryStreams() {}

std::optional<std::size_t> ReadInput(char* buffer, std::size_t capacity) {
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    // A read interrupted by a signal is simply retried.
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace qvr::tools
