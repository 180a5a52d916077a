#include "tests/support/socket_texts.h"

namespace qvr::test {

std::string RefusedConnectionText() {
  return "Socket Error # 10061\nConnection refused.";
}

bool LingeringConnectionsBlockPlainBind() {
  return false;
}

}  // namespace qvr::test
