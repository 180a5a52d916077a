#include <malloc.h>

#include "base/free_memory.h"

namespace qvr::base {

// The C runtime's heap gives its free blocks back on request.
void GiveBackFreeMemory() {
  _heapmin();
}

}  // namespace qvr::base
