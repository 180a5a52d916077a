/*
 * Binary-mode whole-file reads and writes, so line ends pass unchanged, and a count of substrings.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace qvr::test {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t CountOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  // Searching again one past each find counts overlaps: "aa" in "aaa" is found at 0 and at 1,
  // giving 2.
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace qvr::test
