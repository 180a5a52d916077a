/*
 * Tests AppendHex and DecodeHex. Encoding appends two lowercase digits per byte after whatever the
 * string already holds. Decoding takes either letter case and skips whitespace anywhere, even
 * between the two digits of one byte. Any odd digit count or other character gives std::nullopt
 * rather than a partial result.
 */
#include "tools/hex.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/all_bytes.h"

namespace qvr::tools {
namespace {

using test::AllBytes;

TEST(Hex, EncodesLowercaseTwoDigitsPerByte) {
  // The leading "x" shows that AppendHex appends and keeps what was there.
  std::string out = "x";
  AppendHex(out, std::string("\x00\x0f\xa0\xff", 4));
  EXPECT_EQ(out, "x000fa0ff");
  std::string empty;
  AppendHex(empty, "");
  EXPECT_EQ(empty, "");
}

TEST(Hex, EveryByteSurvivesTheRoundTrip) {
  std::string digits;
  AppendHex(digits, AllBytes());
  // 256 byte values at two digits each give 512 digits, from "00" up to "ff".
  ASSERT_EQ(digits.size(), 512u);
  EXPECT_EQ(digits.substr(0, 8), "00010203");
  EXPECT_EQ(digits.substr(504), "fcfdfeff");
  EXPECT_EQ(DecodeHex(digits), AllBytes());
}

TEST(Hex, DecodeAcceptsUppercaseAndIgnoresWhitespace) {
  struct Case {
    std::string_view digits;
    std::string bytes;
  };
  for (const Case& c : {Case{"", ""}, Case{" \n\t", ""}, Case{"4142", "AB"}, Case{"4a4B", "JK"},
                        Case{"41 42\r\n43", "ABC"}, Case{"4\n1", "A"},
                        Case{"00 ff FF", std::string("\x00\xff\xff", 3)}}) {
    EXPECT_EQ(DecodeHex(c.digits), c.bytes) << c.digits;
  }
}

TEST(Hex, DecodeRefusesOddCountsAndNonDigits) {
  const std::string_view refused[] = {"4",
                                      "414",
                                      "4g",
                                      "0x41",
                                      "41-42",
                                      "é1",
                                      std::string_view("41\0"
                                                       "42",
                                                       5)};
  for (const std::string_view digits : refused) {
    EXPECT_EQ(DecodeHex(digits), std::nullopt) << digits;
  }
}

}  // namespace
}  // namespace qvr::tools
