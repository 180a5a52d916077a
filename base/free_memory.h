// Giving memory that the program has freed back to the system.
#pragma once

namespace qvr::base {

// Hands the heap's free pages back to the system where the allocator keeps them for later
// (glibc keeps what many small blocks freed in another thread's arena). For after a burst
// that took much memory; it costs a walk over the heap, so not for every free.
void GiveBackFreeMemory();

}  // namespace qvr::base
