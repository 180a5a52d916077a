// Reading the binary form ("TPF0").
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "client/settings_file.h"
#include "tests/client/settings_test_support.h"

namespace qvr::client {
namespace {

using test::MakeSettings;

// Builds a binary settings stream piece by piece.
class Binary {
 public:
  // Every stream starts with the signature, then the class name and the object name as short
  // strings.
  explicit Binary(std::string_view class_name = "TSettings",
                  std::string_view object_name = "Settings") {
    bytes_ = "TPF0";
    Short(class_name);
    Short(object_name);
  }

  Binary& Byte(std::uint8_t b) {
    bytes_.push_back(static_cast<char>(b));
    return *this;
  }
  Binary& Raw(std::string_view b) {
    bytes_ += b;
    return *this;
  }
  Binary& U32(std::uint32_t v) {
    // Little-endian: 0x00000900 becomes the bytes 00 09 00 00.
    for (int i = 0; i < 4; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // A short string is one length byte followed by the bytes, so it holds at most 255 bytes.
  Binary& Short(std::string_view s) { return Byte(static_cast<std::uint8_t>(s.size())).Raw(s); }
  Binary& Name(std::string_view name) { return Short(name); }

  // The value type code follows the name: 0x09 stands for True, 0x08 for False.
  Binary& Flag(std::string_view name, bool value) { return Name(name).Byte(value ? 0x09 : 0x08); }
  Binary& Ansi(std::string_view name, std::string_view bytes) {
    return Name(name).Byte(0x06).Short(bytes);
  }
  Binary& LongAnsi(std::string_view name, std::string_view bytes) {
    // 0x0C takes a four-byte length, so it carries texts longer than a short string can; 301 bytes
    // give the length bytes 2D 01 00 00.
    return Name(name).Byte(0x0C).U32(static_cast<std::uint32_t>(bytes.size())).Raw(bytes);
  }
  Binary& Wide(std::string_view name, std::u16string_view text) {
    Name(name).Byte(0x12).U32(static_cast<std::uint32_t>(text.size()));
    // Each UTF-16 code unit goes low byte first, and the count is in units: U+1F600 adds two, so
    // the UTF-16 case below writes a count of 10 for its nine characters.
    for (const char16_t c : text) Byte(static_cast<std::uint8_t>(c)).Byte(c >> 8);
    return *this;
  }
  Binary& Utf8(std::string_view name, std::string_view bytes) {
    return Name(name).Byte(0x14).U32(static_cast<std::uint32_t>(bytes.size())).Raw(bytes);
  }

  // End of the properties, end of the (no) child objects.
  std::string End() const { return bytes_ + std::string(2, '\0'); }
  // The stream without the two end bytes, for cases that must stop early.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// One named input and the Settings expected after reading it into a default-constructed object.
struct BinaryCase {
  const char* what;
  std::string file;
  Settings expected;  // read into an object with the initial values
};

TEST(SettingsBinary, EachValueType) {
  // An untouched Settings equals MakeSettings(true, true, u"") here, so each case names only what
  // its properties change; in the empty-text case the later Host overrides the earlier one.
  const BinaryCase cases[] = {
      {"flags false and 06 text",
       Binary()
           .Flag("Filter_Message", false)
           .Flag("Filter_QVAction_Presenter_SetPage", false)
           .Ansi("Host", "pc-buehne")
           .End(),
       MakeSettings(false, false, u"pc-buehne")},
      {"flags true", Binary().Flag("Filter_Message", true).End(), MakeSettings(true, true, u"")},
      {"06 is the code page", Binary().Ansi("Host", "B\xFChne \x80").End(),
       MakeSettings(true, true, u"B\u00FChne \u20AC")},
      {"0C long text in the code page",
       Binary().LongAnsi("Host", std::string(300, 'x') + "\xFC").End(),
       MakeSettings(true, true, std::u16string(300, u'x') + u"\u00FC")},
      {"12 UTF-16 text", Binary().Wide("Host", u"B\u00FChne \u20AC \U0001F600").End(),
       MakeSettings(true, true, u"B\u00FChne \u20AC \U0001F600")},
      {"14 UTF-8 text", Binary().Utf8("Host", "B\xC3\xBChne \xE2\x82\xAC").End(),
       MakeSettings(true, true, u"B\u00FChne \u20AC")},
      {"empty text", Binary().Ansi("Host", "x").Wide("Host", u"").End(),
       MakeSettings(true, true, u"")},
      {"names in any case", Binary().Flag("FILTER_MESSAGE", false).Ansi("host", "h").End(),
       MakeSettings(false, true, u"h")},
      {"class and object names are ignored", Binary("", "").Ansi("Host", "h").End(),
       MakeSettings(true, true, u"h")},
      {"bytes after the end are not looked at", Binary().Ansi("Host", "h").End() + "junk",
       MakeSettings(true, true, u"h")},
  };
  // ASSERT_NO_THROW ends the test at the first case that throws, and the later cases then do not
  // run.
  for (const BinaryCase& c : cases) {
    Settings settings;
    ASSERT_NO_THROW(ReadSettings(c.file, settings)) << c.what;
    EXPECT_EQ(settings, c.expected) << c.what;
  }
}

// The unknown names use type codes 0x00 to 0x15; the known properties before and after them come
// out right only if each skip consumes exactly its value.
TEST(SettingsBinary, UnknownPropertiesOfEveryKindArePassedOver) {
  Binary b;
  b.Flag("Filter_Message", false);
  b.Name("Null").Byte(0x00);
  b.Name("Int8").Byte(0x02).Byte(0xFF);
  b.Name("Int16").Byte(0x03).Raw("\x01\x02");
  // A reader that took fewer than four bytes here would read the 09 and 00 as new value codes.
  b.Name("Int32").Byte(0x04).U32(0x00000900);  // holds the bytes of a True and a Null
  b.Name("Extended").Byte(0x05).Raw(std::string(10, '\x09'));
  b.Ansi("Caption", "text");
  b.Name("Ident").Byte(0x07).Short("clBtnFace");
  b.Flag("Visible", true);
  b.Name("Binary").Byte(0x0A).U32(3).Raw(std::string("\x00\x09\x08", 3));
  // A set is a run of short strings closed by an empty one.
  b.Name("Set").Byte(0x0B).Short("akLeft").Short("akTop").Byte(0);
  b.LongAnsi("Long", "long");
  b.Name("Nil").Byte(0x0D);
  // A collection holds items until a zero byte; each item is a list mark 0x01, properties and a
  // zero, optionally preceded by an Int8 order value.
  b.Name("Items").Byte(0x0E);
  b.Byte(0x01).Name("Name").Byte(0x06).Short("a").Byte(0);                    // item
  b.Byte(0x02).Byte(0x07).Byte(0x01).Name("Tag").Byte(0x02).Byte(5).Byte(0);  // [7] item
  b.Byte(0);                                                                  // end of items
  b.Name("Single").Byte(0x0F).U32(0);
  b.Name("Currency").Byte(0x10).Raw(std::string(8, '\0'));
  b.Name("Date").Byte(0x11).Raw(std::string(8, '\0'));
  b.Wide("Wide", u"w");
  b.Name("Int64").Byte(0x13).Raw(std::string(8, '\0'));
  b.Utf8("Utf8", "u");
  b.Name("Double").Byte(0x15).Raw(std::string(8, '\0'));
  // A list holds values up to a zero: here an Int8 and a nested list with one text, each list
  // closed by its own zero.
  b.Name("List").Byte(0x01).Byte(0x02).Byte(1).Byte(0x01).Byte(0x06).Short("x").Byte(0).Byte(0);
  b.Flag("Filter_QVAction_Presenter_SetPage", false);
  b.Ansi("Host", "the host");
  Settings settings;
  ASSERT_NO_THROW(ReadSettings(b.End(), settings));
  EXPECT_EQ(settings, MakeSettings(false, false, u"the host"));
}

// A known name with another value type leaves the setting as it was and reading goes on; only the
// last SetPage flag, with its proper type, changes anything.
TEST(SettingsBinary, WrongKindKeepsThePropertyAndReadingGoesOn) {
  const std::string file = Binary()
                               .Ansi("Filter_Message", "False")
                               .Name("Filter_QVAction_Presenter_SetPage")
                               .Byte(0x07)
                               .Short("False")
                               .Flag("Host", true)
                               .Name("Host")
                               .Byte(0x02)
                               .Byte(7)
                               .Flag("Filter_QVAction_Presenter_SetPage", false)
                               .End();
  Settings settings = MakeSettings(true, true, u"before");
  ReadSettings(file, settings);
  EXPECT_EQ(settings, MakeSettings(true, false, u"before"));
}

// The binary form is applied as it is read: values before a fault stay, the rest do not come.
TEST(SettingsBinary, FaultsKeepWhatWasReadBefore) {
  // Each case copies before, so the Filter_Message flag precedes whatever breaks the stream.
  const Binary before = Binary().Flag("Filter_Message", false);
  // The first two cases break before any property; in the class-name case the length byte says 9
  // but only five bytes follow.
  const struct {
    const char* what;
    std::string file;
    bool flag_read;  // the fault comes after the Filter_Message = False of `before`
  } cases[] = {
      {"only the signature", "TPF0", false},
      {"cut off in the class name", "TPF0\x09TSett", false},
      {"unknown value type", Binary(before).Name("X").Byte(0x30).Ansi("Host", "no").End(), true},
      {"cut off in a value", Binary(before).Name("Host").Byte(0x0C).U32(5).Raw("abc").bytes(),
       true},
      {"length beyond the end",
       Binary(before).Name("Host").Byte(0x12).U32(0xFFFFFFFF).Raw("ab").End(), true},
      {"no end of properties", Binary(before).Ansi("Other", "x").bytes(), true},
      {"no end of child objects", Binary(before).Byte(0).bytes(), true},
      {"a child object",
       Binary(before).Byte(0).Short("TChild").Short("Child").Byte(0).Byte(0).Byte(0).bytes(), true},
      {"unclosed list", Binary(before).Name("L").Byte(0x01).Byte(0x02).Byte(1).bytes(), true},
      {"collection item without its list mark",
       Binary(before).Name("C").Byte(0x0E).Byte(0x06).Short("x").Byte(0).End(), true},
      {"lists nested too deeply",
       Binary(before).Name("L").Raw(std::string(40, '\x01')).Raw(std::string(40, '\0')).End(),
       true},
  };
  for (const auto& c : cases) {
    Settings settings = MakeSettings(true, true, u"as made");
    EXPECT_THROW(ReadSettings(c.file, settings), SettingsFileError) << c.what;
    // Filter_Message is False only when the error came after it; Host keeps its value in every
    // case because each Host either follows the error or is the broken value itself.
    EXPECT_EQ(settings, MakeSettings(!c.flag_read, true, u"as made")) << c.what;
  }
}

// The same content as the program's text gives the same values.
TEST(SettingsBinary, SameValuesAsTheText) {
  Settings expected = MakeSettings(false, true, u"B\u00FChne's PC");
  Settings from_text;
  // The same ReadSettings call takes both the text written by WriteSettingsText and the binary
  // stream.
  ReadSettings(WriteSettingsText(expected), from_text);
  Settings from_binary;
  ReadSettings(Binary()
                   .Flag("Filter_Message", false)
                   .Flag("Filter_QVAction_Presenter_SetPage", true)
                   .Wide("Host", u"B\u00FChne's PC")
                   .End(),
               from_binary);
  EXPECT_EQ(from_text, expected);
  EXPECT_EQ(from_binary, expected);
}

}  // namespace
}  // namespace qvr::client
