#include "tools/std_streams.h"

namespace qvr::tools {

// Appends standard input to `bytes` 64 KiB at a time until ReadInput reports the end. On failure,
// the bytes read before it stay appended.
bool ReadAllInput(std::string& bytes) {
  constexpr std::size_t kBlock = 64 * 1024;
  while (true) {
    const std::size_t start = bytes.size();
    bytes.resize(start + kBlock);
    const std::optional<std::size_t> got = ReadInput(bytes.data() + start, kBlock);
    bytes.resize(start + got.value_or(0));
    if (!got) return false;
    if (*got == 0) return true;
  }
}

}  // namespace qvr::tools
