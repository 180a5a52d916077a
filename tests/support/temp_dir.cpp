#include "tests/support/temp_dir.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace qvr::test {

namespace {

// Only the owner may enter: a slot folder must be private, and the tests' files are nobody
// else's business.
void KeepToOwner(const std::filesystem::path& folder) {
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

std::string PrivateFolder(const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder);
  KeepToOwner(folder);
  return folder.string();
}

}  // namespace

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate =
        std::filesystem::temp_directory_path() / ("qvr-test-" + std::to_string(random()));
    std::error_code error;
    // Fails when the name is taken: a folder it makes is new, and ours alone.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate;
      KeepToOwner(path_);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

IsolatedUserDirs::IsolatedUserDirs()
    : runtime_("XDG_RUNTIME_DIR", PrivateFolder(runtime_dir()).c_str()),
      data_("XDG_DATA_HOME", PrivateFolder(data_dir()).c_str()) {}

}  // namespace qvr::test
