/*
 * Saves the variable's earlier value, if any, before changing it; the destructor hands it back to
 * SetEnvVar, which removes a variable that was absent.
 */
#include "tests/support/env_var.h"

#include <cstdlib>
#include <utility>

namespace qvr::test {

ScopedEnvVar::ScopedEnvVar(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  SetEnvVar(name_, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnvVar::~ScopedEnvVar() {
  SetEnvVar(name_, old_);
}

}  // namespace qvr::test
