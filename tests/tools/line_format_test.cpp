/*
 * Tests LineFormat. Its text mode turns code-page bytes into UTF-8, and its hex mode writes the
 * exact bytes as digits. Format replaces the line's earlier content rather than appending to it.
 */
#include "tools/line_format.h"

#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"
#include "tests/support/all_bytes.h"

namespace qvr::tools {
namespace {

std::string Formatted(bool hex, std::string_view message) {
  // "left over" must disappear, so every expected result shows that Format overwrites the line.
  std::string line = "left over";
  LineFormat(hex).Format(message, line);
  return line;
}

TEST(LineFormat, TextIsTheCodePageDecodedAsUtf8) {
  struct Case {
    std::string message;
    std::string line;
  };
  // Bytes in the upper half become multi-byte UTF-8, such as 0x80 becoming U+20AC, while NUL, CR
  // and LF pass through unchanged.
  for (const Case& c : {Case{"", ""}, Case{"plain ascii", "plain ascii"},
                        Case{"Gr\xFC\xDF"
                             "e \x80",
                             "Gr\u00FC\u00DFe \u20AC"},
                        Case{"\x93q\x94 \x85", "\u201Cq\u201D \u2026"},
                        Case{std::string("a\0b\r\nc", 6), std::string("a\0b\r\nc", 6)},
                        Case{"\x81\x9F\xFF", "\u0081\u0178\u00FF"}}) {
    EXPECT_EQ(Formatted(false, c.message), c.line) << c.message;
  }
}

TEST(LineFormat, TextOfEveryByteMatchesTheConversionFunctions) {
  const std::string all = test::AllBytes();
  // The formatter must agree with the base conversion functions on all 256 byte values, not just
  // the hand-picked cases.
  EXPECT_EQ(Formatted(false, all), base::Utf16ToUtf8(base::AnsiToUtf16(all)));
}

TEST(LineFormat, HexIsTheExactBytes) {
  EXPECT_EQ(Formatted(true, ""), "");
  // Hex mode applies no code-page conversion and keeps NUL and LF as the digits 00 and 0a.
  EXPECT_EQ(Formatted(true, std::string("\x00\n\xfc", 3)), "000afc");
}

}  // namespace
}  // namespace qvr::tools
