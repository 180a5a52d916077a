// Files and texts as the tests look at them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvr::test {

// The bytes of `file`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Writes `bytes` as the whole content of `file`.
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// How often `part` stands in `text`, overlapping places counted.
std::size_t CountOf(std::string_view text, std::string_view part);

}  // namespace qvr::test
