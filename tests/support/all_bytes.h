// Every byte value once, 0x00 to 0xFF in order: the message that shows what a code page,
// a hex form or a channel does to each byte.
#pragma once

#include <string>

namespace qvr::test {

inline std::string AllBytes() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  return all;
}

}  // namespace qvr::test
