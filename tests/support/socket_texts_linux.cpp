// Linux numbers its errors its own way: ECONNREFUSED is 111 here, 61 on the BSDs.
#include "tests/support/socket_texts.h"

namespace qvr::test {

std::string RefusedConnectionText() {
  return "Socket Error # 111\nConnection refused";
}

std::string TimedOutText() {
  return "Socket Error # 110\nConnection timed out";
}

bool LingeringConnectionsBlockPlainBind() {
  return true;
}

}  // namespace qvr::test
