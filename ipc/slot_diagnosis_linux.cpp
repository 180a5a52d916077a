/*
 * Explains on Linux why a slot could not be owned: first the folder check, then whether another
 * process holds the slot's lock file, found by trying that lock without waiting and releasing it
 * at once.
 */
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "ipc/slot_diagnosis.h"
#include "ipc/slot_endpoint_posix.h"

namespace qvr::ipc {

std::string OwnershipProblem(std::u16string_view name) {
  if (std::string folder = posix::SlotFolderProblem(); !folder.empty()) return folder;
  const std::optional<posix::SlotEndpoint> endpoint = posix::ResolveEndpoint(name, false);
  if (!endpoint) return "the slot's name is too long for a socket path";
  const int lock =
      ::open(endpoint->lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return endpoint->lock_path + ": " + std::strerror(errno);
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; errno is saved
  // before close can change it.
  const bool locked = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
  const int error = errno;
  ::close(lock);  // releases the lock taken just to look
  if (!locked && error == EWOULDBLOCK) return "another program owns it (another copy running?)";
  if (!locked) return endpoint->lock_path + ": " + std::strerror(error);
  return "it could not be made";
}

}  // namespace qvr::ipc
