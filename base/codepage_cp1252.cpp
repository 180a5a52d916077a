// Without a system ANSI code page, both programs use Windows-1252 with "?" as substitute.
// Its five undefined bytes map to the C1 controls of the same number, so every byte
// survives bytes -> UTF-16 -> bytes unchanged.
#include <array>
#include <cstdint>

#include "base/codepage.h"

namespace qvr::base {

namespace {

// Code points of 0x80..0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char kSubstitute = '?';

char ToByte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  }
  return kSubstitute;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    text[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<char16_t>(b);
  }
  return text;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  // Sized once and written by index: this runs for every relayed message.
  std::string bytes(text.size(), '\0');
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A surrogate pair is one character outside the page: one substitute, not two.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    }
    bytes[out++] = ToByte(c);
  }
  bytes.resize(out);
  return bytes;
}

}  // namespace qvr::base
