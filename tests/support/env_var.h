// An environment variable set or removed for the life of the object, then restored.
#pragma once

#include <optional>
#include <string>

namespace qvr::test {

class ScopedEnvVar {
 public:
  // `value` null removes the variable.
  ScopedEnvVar(std::string name, const char* value);
  ~ScopedEnvVar();
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets `name` to `value`, or removes it (none). One backend file per platform.
void SetEnvVar(const std::string& name, const std::optional<std::string>& value);

}  // namespace qvr::test
