// Why a process could not become the owner of a slot, for a program that wants to tell its
// user: a reader that cannot make its slot says nothing by itself.
#pragma once

#include <string>
#include <string_view>

namespace qvr::ipc {

// In words for the user, after "cannot own <name>: ": another program owns the name, or the
// place where slots live is unusable, and why. Asks the system again, so call it right after
// the failure; it makes no slot that outlives the call.
std::string OwnershipProblem(std::u16string_view name);

}  // namespace qvr::ipc
