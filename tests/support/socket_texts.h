// The socket error texts the client shows, as this platform numbers and words them, and
// the socket behaviour the tests rely on that differs between platforms.
#pragma once

#include <string>

namespace qvr::test {

// Nothing listens on the port: ECONNREFUSED (111 on Linux) with strerror's text, or 10061
// on Windows.
std::string RefusedConnectionText();

// A write that found no room in time, or a server that stopped answering: ETIMEDOUT (110 on
// Linux) with strerror's text, or 10060 on Windows.
std::string TimedOutText();

// Whether connections lingering in TIME_WAIT keep a plain bind (no options) off their port:
// true on POSIX systems; Windows lets such a bind through.
bool LingeringConnectionsBlockPlainBind();

}  // namespace qvr::test
