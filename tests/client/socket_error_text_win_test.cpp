// The short texts of the common socket errors, as Windows numbers them.
#include <asio.hpp>

#include <gtest/gtest.h>

#include "client/socket_error_text.h"

namespace qvr::client {
namespace {

TEST(WindowsSocketErrors, CommonFailuresReadShortOthersAsTheSystemSays) {
  EXPECT_EQ(SocketErrorDescription(asio::error_code(WSAECONNREFUSED, asio::system_category())),
            "Connection refused.");
  EXPECT_EQ(SocketErrorDescription(asio::error::host_not_found), "Host not found.");
  EXPECT_EQ(SocketErrorDescription(asio::error::timed_out), "Connection timed out.");
  const asio::error_code reset(WSAECONNRESET, asio::system_category());
  EXPECT_EQ(SocketErrorDescription(reset), reset.message());
  EXPECT_FALSE(reset.message().empty());
}

}  // namespace
}  // namespace qvr::client
