// qvslot's standard streams as raw bytes: input read as it comes (a line typed on a terminal
// is not held back until a block is full), and no line-end translation on any stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qvr::tools {

// Messages and lines are bytes: from now on no stream translates line ends (Windows does,
// unless told not to). Call before the first read or write.
void UseBinaryStreams();

// Up to `capacity` bytes, at least one unless the input has ended (0); none on failure.
std::optional<std::size_t> ReadInput(char* buffer, std::size_t capacity);

// All of standard input appended to `bytes`; false on failure.
bool ReadAllInput(std::string& bytes);

}  // namespace qvr::tools
