/*
 * On Linux, glibc's malloc_trim returns free heap pages and keeps no extra padding.
 */
#include <malloc.h>

#include "base/free_memory.h"

namespace qvr::base {

void GiveBackFreeMemory() {
  ::malloc_trim(0);
}

}  // namespace qvr::base
