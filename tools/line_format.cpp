/*
 * Turns each received message into one output line: hex digits when asked, else text converted
 * from the ANSI code page to UTF-8. On a single-byte code page the constructor builds a 256-entry
 * table holding each byte's UTF-8 form, so Format can translate byte by byte without a conversion
 * call per message. On any other code page each message is converted whole through UTF-16.
 */
#include "tools/line_format.h"

#include <algorithm>

#include "base/codepage.h"
#include "tools/hex.h"

namespace qvr::tools {

namespace {

// True when every byte decodes to exactly one UTF-16 unit on its own and in sequence,
// as on a single-byte code page.
bool IsSingleByte(std::string_view all_bytes) {
  const std::u16string text = base::AnsiToUtf16(all_bytes);
  // Fewer or more UTF-16 units than bytes means that some byte combines with its neighbours or
  // expands, as on a multi-byte code page.
  if (text.size() != all_bytes.size()) return false;
  for (std::size_t i = 0; i < all_bytes.size(); ++i) {
    if (base::AnsiToUtf16(all_bytes.substr(i, 1)) != std::u16string(1, text[i])) return false;
  }
  return true;
}

}  // namespace

LineFormat::LineFormat(bool hex) : hex_(hex) {
  if (hex_) return;
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  if (!IsSingleByte(all_bytes)) return;
  for (std::size_t b = 0; b < all_bytes.size(); ++b) {
    const std::string utf8 = base::Utf16ToUtf8(base::AnsiToUtf16(all_bytes.substr(b, 1)));
    // A byte whose UTF-8 form does not fit an entry leaves by_byte_ false, so Format converts
    // whole messages instead.
    if (utf8.size() > sizeof utf8_[b].bytes) return;
    utf8_[b].size = static_cast<unsigned char>(utf8.size());
    std::copy(utf8.begin(), utf8.end(), utf8_[b].bytes);
  }
  by_byte_ = true;
}

void LineFormat::Format(std::string_view message, std::string& line) const {
  line.clear();
  if (hex_) {
    AppendHex(line, message);
    return;
  }
  if (!by_byte_) {
    line = base::Utf16ToUtf8(base::AnsiToUtf16(message));
    return;
  }
  line.resize(message.size() * 4);
  char* out = line.data();
  for (const char c : message) {
    const Utf8Char& utf8 = utf8_[static_cast<unsigned char>(c)];
    if (utf8.size == 1) {
      *out++ = utf8.bytes[0];
    } else {
      out = std::copy_n(utf8.bytes, utf8.size, out);
    }
  }
  // Shrinks the line to what was written: a 3-byte message whose bytes map to 1, 2 and 1 UTF-8
  // bytes leaves 4.
  line.resize(static_cast<std::size_t>(out - line.data()));
}

}  // namespace qvr::tools
