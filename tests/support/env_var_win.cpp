#include <stdlib.h>

#include "tests/support/env_var.h"

namespace qvr::test {

// An empty value removes the variable: Windows knows no variable that is set but empty.
void SetEnvVar(const std::string& name, const std::optional<std::string>& value) {
  _putenv_s(name.c_str(), value ? value->c_str() : "");
}

}  // namespace qvr::test
