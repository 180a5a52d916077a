#include "base/process_limits.h"

namespace qvr::base {

// Sockets are kernel handles without a per-process descriptor limit.
unsigned long RaiseOpenFileLimit() {
  return 0;
}

}  // namespace qvr::base
