// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/env_var.h"

namespace qvr::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Points XDG_RUNTIME_DIR (slots) and XDG_DATA_HOME (settings, reports) at a fresh temporary
// folder for the life of the object, so a test touches nothing of the user's own. Windows
// finds slots and the settings folder without them; code that reads them still stays inside.
class IsolatedUserDirs {
 public:
  IsolatedUserDirs();

  std::filesystem::path runtime_dir() const { return root_.path() / "run"; }
  std::filesystem::path data_dir() const { return root_.path() / "data"; }

 private:
  TempDir root_;  // first: the variables below point into it
  ScopedEnvVar runtime_;
  ScopedEnvVar data_;
};

}  // namespace qvr::test
