/*
 * Supplies Linux's MSG_MORE send flag: more data follows this send.
 */
#include <sys/socket.h>

#include "client/socket_flags.h"

namespace qvr::client {

int MoreFollowsFlag() {
  return MSG_MORE;
}

}  // namespace qvr::client
