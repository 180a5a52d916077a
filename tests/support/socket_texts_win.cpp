/*
 * The Windows Sockets numbers and wording, each text ending with a full stop, and no TIME_WAIT
 * block.
 */
#include "tests/support/socket_texts.h"

namespace qvr::test {

std::string RefusedConnectionText() {
  return "Socket Error # 10061\nConnection refused.";
}

std::string TimedOutText() {
  return "Socket Error # 10060\nConnection timed out.";
}

bool LingeringConnectionsBlockPlainBind() {
  return false;
}

}  // namespace qvr::test
