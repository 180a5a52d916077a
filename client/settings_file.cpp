/*
 * Reads and writes the settings object in two serialized forms. The text form is written by
 * WriteSettingsText and read by TextParser. TextParser parses the whole object into Property
 * records, and only then does ReadSettings apply them. The binary form is read by BinaryReader,
 * which applies each property as soon as it is read. Both readers produce the same Value and
 * Property records and pass them to Apply, which knows the three settings names. Values that no
 * setting takes are still parsed or skipped in full, so the reader lands on the next property.
 */
#include "client/settings_file.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/codepage.h"

namespace qvr::client {

namespace {

// ---------------------------------------------------------------------------------------------
// Values as read, before they reach the object.

struct Value {
  // kOther marks any value that is read only to be passed over; Apply never sets anything from it.
  enum class Kind { kBoolean, kText, kOther };
  Kind kind = Kind::kOther;
  bool flag = false;
  std::u16string text;
};

struct Property {
  std::string name;
  Value value;
};

Value BooleanValue(bool flag) {
  return {Value::Kind::kBoolean, flag, {}};
}
Value TextValue(std::u16string text) {
  return {Value::Kind::kText, false, std::move(text)};
}

// Changes only A to Z, so bytes of 128 and above compare unchanged whatever the locale.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive comparison of whole names, so "host" and "HOST" both match "Host".
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// A name the object does not have, or a value of the wrong kind, leaves the object as it is.
void Apply(const Property& property, Settings& settings) {
  const bool is_flag = property.value.kind == Value::Kind::kBoolean;
  const bool is_text = property.value.kind == Value::Kind::kText;
  // Names are compared whole, so a dotted name such as "Host.X" from ParseProperty matches none of
  // the three.
  if (SameAsciiText(property.name, "Filter_Message")) {
    if (is_flag) settings.SetFilterMessage(property.value.flag);
  } else if (SameAsciiText(property.name, "Filter_QVAction_Presenter_SetPage")) {
    if (is_flag) settings.SetFilterPresenterSetPage(property.value.flag);
  } else if (SameAsciiText(property.name, "Host")) {
    if (is_text) settings.SetHost(property.value.text);
  }
}

// ---------------------------------------------------------------------------------------------
// Writing the text form.

constexpr std::size_t kLineChars = 64;  // characters of a text on one value line
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kValueIndent = "    ";

// The apostrophe is left out because it closes a quoted run; it is written as #39, so "it's"
// becomes 'it'#39's'.
bool IsQuotable(char16_t c) {
  return c >= 32 && c <= 127 && c != u'\'';
}

// Quoted runs for printable 7-bit characters, "#" codes for everything else; a text of more
// than kLineChars characters starts on a line of its own and is cut into lines joined by "+".
void AppendText(std::string& out, std::u16string_view text) {
  // An empty text still needs a value token, and '' reads back as empty.
  if (text.empty()) {
    out += "''";
    return;
  }
  // For example, 70 letters start on a new indented line. They become a 64-character quoted run,
  // then " +" and a line end, then a run of the last 6.
  if (text.size() > kLineChars) {
    out += kLineEnd;
    out += kValueIndent;
  }
  // A value line carries at most kLineChars characters of the text: a quoted run also ends
  // there, and the next line starts where it stopped.
  std::size_t line_start = 0;  // the text's first character on the current value line
  std::size_t next = 0;        // the next character to write
  while (next < text.size()) {
    if (IsQuotable(text[next])) {
      out += '\'';
      do {
        out += static_cast<char>(text[next]);
        ++next;
      } while (next < text.size() && IsQuotable(text[next]) && next - line_start < kLineChars);
      out += '\'';
    } else {
      // A code counts as one character of the line, however many digits it takes.
      out += '#';
      out += std::to_string(static_cast<unsigned>(text[next]));
      ++next;
    }
    // The line is not cut after the last character, so a text of exactly 64 characters stays on
    // one line.
    if (next - line_start >= kLineChars && next < text.size()) {
      out += " +";
      out += kLineEnd;
      out += kValueIndent;
      line_start = next;
    }
  }
}

void AppendPropertyStart(std::string& out, std::string_view name) {
  out += "  ";
  out += name;
  out += " = ";
}

// Writes True or False, which ParseIdent reads back in any case of letters.
void AppendBoolean(std::string& out, std::string_view name, bool value) {
  AppendPropertyStart(out, name);
  out += value ? "True" : "False";
  out += kLineEnd;
}

void AppendTextProperty(std::string& out, std::string_view name, std::u16string_view value) {
  AppendPropertyStart(out, name);
  AppendText(out, value);
  out += kLineEnd;
}

// ---------------------------------------------------------------------------------------------
// Reading the text form. The whole text is parsed into properties before any is applied.

constexpr int kMaxNesting = 32;  // lists and collections inside values of unknown properties

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsSymbolStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsSymbolChar(char c) {
  return IsSymbolStart(c) || IsDigit(c);
}
// Every byte up to the space, including CR, LF and tab, counts as a blank, so tokens may be spread
// over lines.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Keywords that open an object; inside the block they would start a nested one.
bool IsObjectKeyword(std::string_view word) {
  return SameAsciiText(word, "object") || SameAsciiText(word, "inherited") ||
         SameAsciiText(word, "inline");
}

class TextParser {
 public:
  // `offset` is where `text` starts in the file, for the error messages.
  TextParser(std::string_view text, bool utf8, std::size_t offset)
      : text_(text), utf8_(utf8), offset_(offset) {}

  // Expects the header, then properties up to "end", then nothing but blanks.
  std::vector<Property> ParseObject() {
    ParseHeader();
    std::vector<Property> properties;
    for (;;) {
      SkipBlanks();
      // Checked before ReadSymbol so that a cut-off text reports the missing "end" instead of a
      // missing name.
      if (AtEnd()) Fail("\"end\" expected");
      const std::size_t start = pos_;
      const std::string word = ReadSymbol("property name expected");
      if (SameAsciiText(word, "end")) break;
      // The error points at the keyword's first byte, not past it.
      if (IsObjectKeyword(word)) Fail("nested objects are not supported", start);
      properties.push_back(ParseProperty(word, 0));
    }
    SkipBlanks();
    if (!AtEnd()) Fail("nothing may follow \"end\"");
    return properties;
  }

 private:
  // Positions are relative to text_, and offset_ is added so messages count bytes from the start
  // of the file, byte order mark included.
  [[noreturn]] void Fail(const std::string& what) const { Fail(what, pos_); }
  [[noreturn]] void Fail(const std::string& what, std::size_t at) const {
    throw SettingsFileError("Settings file, byte " + std::to_string(offset_ + at) + ": " + what);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Returns '\0' at the end. No token starts with it, so each caller fails with its own message
  // instead of reading past the text.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }

  void Expect(char c) {
    if (AtEnd() || text_[pos_] != c) Fail(std::string("\"") + c + "\" expected");
    ++pos_;
  }

  std::string ReadSymbol(const char* what) {
    if (AtEnd() || !IsSymbolStart(text_[pos_])) Fail(what);
    const std::size_t start = pos_;
    while (!AtEnd() && IsSymbolChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void RequireDigits() {
    if (!IsDigit(Peek())) Fail("digit expected");
    while (IsDigit(Peek())) ++pos_;
  }

  // "object" [name ":"] class name. Inherited and inline objects, and positions, are not part
  // of a settings file.
  void ParseHeader() {
    SkipBlanks();
    // Any other first word, such as "inherited", fails here with the same message.
    if (!SameAsciiText(ReadSymbol("\"object\" expected"), "object")) Fail("\"object\" expected");
    SkipBlanks();
    ReadSymbol("class name expected");
    SkipBlanks();
    // In "object Settings: TSettings", the first symbol is the object name and the one after the
    // colon is the class. Without a colon, the single symbol is taken as the class.
    if (Peek() == ':') {
      ++pos_;
      SkipBlanks();
      ReadSymbol("class name expected");
    }
  }

  // Joins a dotted path into one name, with blanks allowed around each dot; "Font . Name" becomes
  // "Font.Name".
  Property ParseProperty(std::string name, int depth) {
    for (;;) {
      SkipBlanks();
      if (Peek() != '.') break;
      ++pos_;
      SkipBlanks();
      name += '.';
      name += ReadSymbol("property name expected");
    }
    Expect('=');
    SkipBlanks();
    return {std::move(name), ParseValue(depth)};
  }

  Value ParseValue(int depth) {
    // Limits recursion through lists and collections, so deeply nested input fails instead of
    // exhausting the stack.
    if (depth > kMaxNesting) Fail("values nested too deeply");
    const char c = Peek();
    if (c == '\'' || c == '#') return TextValue(ParseTextValue());
    // Numbers are checked for form and then dropped as kOther, because no setting takes one.
    if (c == '-' || c == '$' || IsDigit(c)) {
      SkipNumber();
      return {};
    }
    if (IsSymbolStart(c)) return ParseIdent();
    switch (c) {
      case '[':
        SkipSet();
        return {};
      case '(':
        SkipList(depth);
        return {};
      case '{':
        SkipBinary();
        return {};
      case '<':
        SkipCollection(depth);
        return {};
      // Also reached at the end of the text, where Peek gives '\0'.
      default:
        Fail("value expected");
    }
  }

  // True and False in any case of letters are the flag values; other names are values of
  // other kinds.
  Value ParseIdent() {
    const std::string word = ReadSymbol("value expected");
    // A qualified name such as "True.X" is read past as kOther, so only a bare True or False
    // becomes a flag.
    if (Peek() == '.') {
      while (Peek() == '.') {
        ++pos_;
        ReadSymbol("name expected after \".\"");
      }
      return {};
    }
    if (SameAsciiText(word, "True")) return BooleanValue(true);
    if (SameAsciiText(word, "False")) return BooleanValue(false);
    return {};
  }

  // Tokens joined by "+" may sit on separate lines. Each token is converted on its own before the
  // results are concatenated.
  std::u16string ParseTextValue() {
    std::u16string text = ParseTextToken();
    for (;;) {
      SkipBlanks();
      if (Peek() != '+') return text;
      ++pos_;
      SkipBlanks();
      if (Peek() != '\'' && Peek() != '#') Fail("text expected after \"+\"");
      text += ParseTextToken();
    }
  }

  // Quoted runs and "#" codes without blanks between. The quoted bytes are in the file's
  // encoding, unless a code of 128 or more makes the token a text of code units, in which
  // case every quoted byte stands for the unit of its value.
  std::u16string ParseTextToken() {
    std::u16string units;
    bool wide = false;
    for (;;) {
      if (Peek() == '#') {
        ++pos_;
        const char16_t code = ReadCode();
        // One code of 128 or more makes the whole token wide. For example, 'ab'#200 keeps a, b and
        // 200 as code units, while 'ab'#65 is turned back into bytes and decoded.
        wide = wide || code >= 128;
        units.push_back(code);
      } else if (Peek() == '\'') {
        ++pos_;
        ReadQuoted(units);
      } else {
        break;
      }
    }
    if (wide) return units;
    std::string bytes;
    bytes.reserve(units.size());
    // In a narrow token every unit is below 256: codes are below 128 and quoted bytes at most 255,
    // so the narrowing keeps each value.
    for (const char16_t unit : units) bytes.push_back(static_cast<char>(unit));
    // The UTF-8 byte order mark decides the encoding; without it the bytes are taken as ANSI.
    return utf8_ ? base::Utf8ToUtf16(bytes) : base::AnsiToUtf16(bytes);
  }

  char16_t ReadCode() {
    if (!IsDigit(Peek())) Fail("digit expected after \"#\"");
    std::uint32_t code = 0;
    while (IsDigit(Peek())) {
      // Checked after every digit, so #65536 fails on its last digit and the value never grows
      // past 655359. Leading zeros are allowed.
      code = code * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
      if (code > 0xFFFF) Fail("character code larger than 65535");
      ++pos_;
    }
    return static_cast<char16_t>(code);
  }

  void ReadQuoted(std::u16string& units) {
    for (;;) {
      if (AtEnd()) Fail("text not closed");
      const char c = text_[pos_];
      if (c == '\r' || c == '\n') Fail("line end inside a text");
      ++pos_;
      // Two apostrophes in a row stand for one, so 'it''s' reads as it's.
      if (c == '\'') {
        if (Peek() != '\'') return;
        ++pos_;
      }
      // Cast through unsigned char so bytes of 128 and above stay 128 to 255 instead of turning
      // negative.
      units.push_back(static_cast<unsigned char>(c));
    }
  }

  // Integers (decimal or "$" hexadecimal) and floating-point numbers with an optional
  // type letter.
  void SkipNumber() {
    if (Peek() == '$') {
      ++pos_;
      if (!IsHexDigit(Peek())) Fail("hexadecimal digit expected");
      while (IsHexDigit(Peek())) ++pos_;
      return;
    }
    if (Peek() == '-') ++pos_;
    RequireDigits();
    if (Peek() == '.') {
      ++pos_;
      RequireDigits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      RequireDigits();
    }
    // The optional type letter, s, c or d in either case, is consumed so it is not mistaken for
    // the next property name.
    const char type = AsciiLower(Peek());
    if (type == 's' || type == 'c' || type == 'd') ++pos_;
  }

  // [name, name, ...]
  void SkipSet() {
    Expect('[');
    SkipBlanks();
    if (Peek() == ']') {
      ++pos_;
      return;
    }
    for (;;) {
      // Elements are names or numbers separated by commas. A missing comma fails in Expect.
      if (IsSymbolStart(Peek())) {
        ReadSymbol("set element expected");
      } else {
        SkipNumber();
      }
      SkipBlanks();
      if (Peek() == ']') break;
      Expect(',');
      SkipBlanks();
    }
    // Steps past the ']' that ended the loop.
    ++pos_;
  }

  // (value value ...)
  void SkipList(int depth) {
    Expect('(');
    for (;;) {
      SkipBlanks();
      // Items are separated only by blanks. At the end of the text, ParseValue fails with "value
      // expected".
      if (Peek() == ')') break;
      ParseValue(depth + 1);
    }
    ++pos_;
  }

  // {hex digits, in pairs, blanks allowed between}
  void SkipBinary() {
    Expect('{');
    std::size_t digits = 0;
    for (;;) {
      if (AtEnd()) Fail("\"}\" expected");
      const char c = text_[pos_];
      if (c == '}') break;
      if (IsHexDigit(c)) {
        ++digits;
      } else if (!IsBlank(c)) {
        Fail("hexadecimal digit expected");
      }
      ++pos_;
    }
    // Digits must come in pairs; blanks between them are not counted.
    if (digits % 2 != 0) Fail("odd number of hexadecimal digits");
    ++pos_;
  }

  // <item [order] properties end ...>
  void SkipCollection(int depth) {
    Expect('<');
    for (;;) {
      SkipBlanks();
      if (Peek() == '>') break;
      // Each item starts with the word "item", may carry a bracketed order number, and ends with
      // "end".
      if (!SameAsciiText(ReadSymbol("\"item\" expected"), "item")) Fail("\"item\" expected");
      SkipBlanks();
      if (Peek() == '[') {
        ++pos_;
        SkipBlanks();
        SkipNumber();
        SkipBlanks();
        Expect(']');
      }
      SkipItemProperties(depth + 1);
    }
    ++pos_;
  }

  // The same loop as ParseObject, but the properties are dropped. depth is passed on, so values
  // inside still count toward the nesting limit.
  void SkipItemProperties(int depth) {
    for (;;) {
      SkipBlanks();
      const std::size_t start = pos_;
      const std::string word = ReadSymbol("property name expected");
      if (SameAsciiText(word, "end")) return;
      if (IsObjectKeyword(word)) Fail("nested objects are not supported", start);
      ParseProperty(word, depth);
    }
  }

  std::string_view text_;
  bool utf8_;
  std::size_t offset_;
  // Index into text_, not into the file.
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading the binary form. Each value is applied as soon as it is read.

enum ValueType : std::uint8_t {
  kNull = 0x00,
  kList = 0x01,
  kInt8 = 0x02,
  kInt16 = 0x03,
  kInt32 = 0x04,
  kExtended = 0x05,
  kString = 0x06,
  kIdent = 0x07,
  kFalse = 0x08,
  kTrue = 0x09,
  kBinary = 0x0A,
  kSet = 0x0B,
  kLString = 0x0C,
  kNil = 0x0D,
  kCollection = 0x0E,
  kSingle = 0x0F,
  kCurrency = 0x10,
  kDate = 0x11,
  kWString = 0x12,
  kInt64 = 0x13,
  kUtf8String = 0x14,
  kDouble = 0x15,
};

// Also used by ReadSettings to tell the binary form from the text form.
constexpr std::string_view kSignature = "TPF0";

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view data) : data_(data) {}

  // Layout: the signature, a class name and an object name, each name with a one-byte length and
  // skipped. Then come properties, each a one-byte name length, the name and a value; a zero
  // length ends them, and a zero byte must follow.
  void Read(Settings& settings) {
    if (Take(kSignature.size()) != kSignature) Fail("signature \"TPF0\" expected");
    Take(Byte());  // class name
    Take(Byte());  // object name
    for (;;) {
      const std::uint8_t length = Byte();
      if (length == 0) break;
      Property property;
      property.name = std::string(Take(length));
      // Applied at once, so a fault further on leaves the earlier values in the settings.
      property.value = ReadValue(0);
      Apply(property, settings);
    }
    // Anything but a zero byte here would start a child object.
    if (Byte() != kNull) Fail("nested objects are not supported");
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    // pos_ counts from the first byte of the file, signature included.
    throw SettingsFileError("Settings file, byte " + std::to_string(pos_) + ": " + what);
  }

  // Throws at the end of the data, unlike the text parser's Peek, so every read is bounded by the
  // file.
  std::uint8_t Peek() const {
    if (pos_ >= data_.size()) Fail("file cut off");
    return static_cast<std::uint8_t>(data_[pos_]);
  }

  std::uint8_t Byte() {
    const std::uint8_t b = Peek();
    ++pos_;
    return b;
  }

  std::string_view Take(std::uint64_t count) {
    // Compared against the bytes that remain, so a huge count cannot overflow the position.
    if (count > data_.size() - pos_) Fail("file cut off");
    const std::string_view bytes = data_.substr(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return bytes;
  }

  std::uint32_t Length32() {
    const std::string_view b = Take(4);
    std::uint32_t value = 0;
    // Little-endian: bytes 01 02 00 00 give 0x0201, which is 513.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(b[i]);
    return value;
  }

  std::u16string ReadUtf16(std::uint32_t units) {
    // The byte count is computed in 64 bits, and Take checks it before the string is allocated, so
    // a length beyond the file fails without allocating.
    const std::string_view b = Take(std::uint64_t{units} * 2);
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Each unit comes from two bytes, low byte first.
      text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(b[2 * i]) |
                                      static_cast<std::uint8_t>(b[2 * i + 1]) << 8);
    }
    return text;
  }

  Value ReadValue(int depth) {
    if (depth > kMaxNesting) Fail("values nested too deeply");
    const std::uint8_t type = Byte();
    switch (type) {
      case kFalse:
        return BooleanValue(false);
      case kTrue:
        return BooleanValue(true);
      case kString:
        // A one-byte length, then that many ANSI bytes.
        return TextValue(base::AnsiToUtf16(Take(Byte())));
      case kLString:
        return TextValue(base::AnsiToUtf16(Take(Length32())));
      case kWString:
        return TextValue(ReadUtf16(Length32()));
      case kUtf8String:
        return TextValue(base::Utf8ToUtf16(Take(Length32())));
      default:
        SkipOther(type, depth);
        return {};
    }
  }

  // Values no settings property takes: read past them so that the next property follows.
  void SkipOther(std::uint8_t type, int depth) {
    switch (type) {
      case kNull:
      case kNil:
        return;
      case kInt8:
        Take(1);
        return;
      case kInt16:
        Take(2);
        return;
      case kInt32:
      case kSingle:
        Take(4);
        return;
      case kInt64:
      case kDouble:
      case kCurrency:
      case kDate:
        Take(8);
        return;
      case kExtended:
        Take(10);
        return;
      case kIdent:
        Take(Byte());
        return;
      case kBinary:
        Take(Length32());
        return;
      case kSet:
        // Set elements are names with one-byte lengths, ended by a zero length.
        for (std::uint8_t length = Byte(); length != 0; length = Byte()) Take(length);
        return;
      case kList:
        while (Peek() != kNull) ReadValue(depth + 1);
        ++pos_;
        return;
      case kCollection:
        SkipCollection(depth + 1);
        return;
      default:
        Fail("unknown value type " + std::to_string(type));
    }
  }

  // Items, each with an optional order number, a list mark and its properties.
  void SkipCollection(int depth) {
    while (Peek() != kNull) {
      // An item may start with an integer order number, and it must then have a list byte. Its
      // name and value pairs end with a zero length, and a zero byte ends the collection.
      if (Peek() == kInt8 || Peek() == kInt16 || Peek() == kInt32) ReadValue(depth);
      if (Byte() != kList) Fail("collection item expected");
      for (std::uint8_t length = Byte(); length != 0; length = Byte()) {
        Take(length);
        ReadValue(depth);
      }
    }
    ++pos_;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
};

// substr shortens the view at the end of the data, so bytes shorter than the prefix simply compare
// unequal.
bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

// With the defaults, this writes the header line, Filter_Message = True,
// Filter_QVAction_Presenter_SetPage = True, and end, each line followed by CR LF.
std::string WriteSettingsText(const Settings& settings) {
  std::string out = "object Settings: TSettings";
  out += kLineEnd;
  AppendBoolean(out, "Filter_Message", settings.FilterMessage());
  AppendBoolean(out, "Filter_QVAction_Presenter_SetPage", settings.FilterPresenterSetPage());
  // Without a Host line, ReadSettings leaves the host it already has.
  if (!settings.Host().empty()) AppendTextProperty(out, "Host", settings.Host());
  out += "end";
  out += kLineEnd;
  return out;
}

void ReadSettings(std::string_view file_bytes, Settings& settings) {
  // Four bytes is the signature length, so the StartsWith check below always has enough bytes.
  if (file_bytes.size() < kSignature.size()) {
    throw SettingsFileError("The settings file is shorter than four bytes.");
  }
  if (file_bytes.size() > kMaxSettingsFileSize) {
    throw SettingsFileError("The settings file is larger than " +
                            std::to_string(kMaxSettingsFileSize) + " bytes.");
  }
  // The signature alone selects the binary form.
  if (StartsWith(file_bytes, kSignature)) {
    BinaryReader(file_bytes).Read(settings);
    return;
  }
  // UTF-16 byte order marks are rejected, because the text parser works on single bytes.
  if (StartsWith(file_bytes, "\xFF\xFE") || StartsWith(file_bytes, "\xFE\xFF")) {
    throw SettingsFileError("A settings file in UTF-16 cannot be read.");
  }
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  const bool utf8 = StartsWith(file_bytes, kUtf8Mark);
  // The start offset is passed so that error positions count from the file's first byte.
  const std::size_t start = utf8 ? kUtf8Mark.size() : 0;
  const std::vector<Property> properties =
      TextParser(file_bytes.substr(start), utf8, start).ParseObject();
  // Applied only after the whole text parsed, so a faulty text leaves the settings untouched.
  for (const Property& property : properties) Apply(property, settings);
}

}  // namespace qvr::client
