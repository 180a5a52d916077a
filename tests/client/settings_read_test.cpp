// Reading the text form.
#include <iterator>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "client/settings_file.h"
#include "tests/client/settings_test_support.h"

namespace qvr::client {
namespace {

using test::MakeSettings;

std::string Describe(const Settings& s) {
  std::string host;
  for (const char16_t c : s.Host()) {
    host += (c >= 32 && c < 127) ? std::string(1, static_cast<char>(c))
                                 : "\\u" + std::to_string(static_cast<unsigned>(c));
  }
  return std::string(s.FilterMessage() ? "T" : "F") + (s.FilterPresenterSetPage() ? "T" : "F") +
         " [" + host + "]";
}

// One table row: a label, the file bytes and the settings expected after reading. The file is read
// into a default Settings, so a property the file leaves out must hold its default in expected;
// the "no properties" row shows these are true, true and an empty host.
struct ReadCase {
  const char* what;
  std::string file;
  Settings expected;  // read into an object with the initial values
};

// A SettingsFileError becomes a non-fatal failure carrying the row's label, so one bad row does
// not stop the rest of a table.
void ExpectReads(const ReadCase& c) {
  Settings settings;
  try {
    ReadSettings(c.file, settings);
  } catch (const SettingsFileError& e) {
    ADD_FAILURE() << c.what << ": " << e.what();
    // Skips the comparison, which would only add a second failure for the same row.
    return;
  }
  EXPECT_EQ(settings, c.expected) << c.what << ": got " << Describe(settings) << ", expected "
                                  << Describe(c.expected);
}

// Header shared by rows that test only the Host value; each such row adds its own lines and end.
const std::string kHeader = "object Settings: TSettings\r\n";

// Each row shows a freedom of the reader: any letter case for keywords, names and True/False; any
// byte from 0 to 32 as a blank; no object name or any names; Host built from quoted runs, #codes
// and plus signs. In "codes with leading zeros", #0065 is 65, an 'A', and #066 is 'B'.
TEST(SettingsRead, FreedomsOfTheTextForm) {
  // The encoding rows work per token, a token being runs and codes without blanks between them.
  // Without a UTF-8 mark, quoted bytes above 127 go through a code page (0xFC to U+00FC, 0x80 to
  // U+20AC). If the same token holds a code of 128 or more, each quoted byte becomes the unit of
  // equal value: '\x80'#8364 gives U+0080 U+20AC, but '\x80' + #8364 gives U+20AC twice. #65 and
  // #127 do not switch the rule.
  const ReadCase cases[] = {
      {"own file",
       "object Settings: TSettings\r\n  Filter_Message = True\r\n"
       "  Filter_QVAction_Presenter_SetPage = True\r\n  Host = 'pc-buehne'\r\nend\r\n",
       MakeSettings(true, true, u"pc-buehne")},
      {"letter case of keywords, names and values",
       "OBJECT Settings: TSettings\r\n  filter_message = false\r\n"
       "  FILTER_QVACTION_PRESENTER_SETPAGE = FALSE\r\n  hOST = 'x'\r\nEnd\r\n",
       MakeSettings(false, false, u"x")},
      {"no blanks around the equals sign",
       "object Settings:TSettings\r\nFilter_Message=False\r\nHost='h'\r\nend",
       MakeSettings(false, true, u"h")},
      {"tabs, LF only and other bytes up to 32",
       std::string("object\tSettings\t:\tTSettings\n\tFilter_Message\t=\tfalse\x01\x1F\n ") +
           "Host\x0B=\f'h'" + std::string(1, '\0') + "  end",
       MakeSettings(false, true, u"h")},
      {"without object name", "object TSettings\r\n  Host = 'n'\r\nend\r\n",
       MakeSettings(true, true, u"n")},
      {"any class and object name", "object Foo: TBar Host = 'n' end",
       MakeSettings(true, true, u"n")},
      {"all on one line", "object Settings: TSettings Filter_Message = False Host = 'a' end",
       MakeSettings(false, true, u"a")},
      {"texts joined by plus", kHeader + "  Host = 'ab' + 'cd'+#39\r\n    + 'e'\r\nend\r\n",
       MakeSettings(true, true, u"abcd'e")},
      {"the written form of a long text",
       kHeader + "  Host = \r\n    '" + std::string(64, 'a') + "' +\r\n    'aaaaaa'\r\nend\r\n",
       MakeSettings(true, true, std::u16string(70, u'a'))},
      {"two apostrophes in a quoted run", kHeader + "  Host = 'it''s'''\r\nend\r\n",
       MakeSettings(true, true, u"it's'")},
      {"codes with leading zeros", kHeader + "  Host = #0065#066'c'\r\nend\r\n",
       MakeSettings(true, true, u"ABc")},
      {"code zero", kHeader + "  Host = 'a'#0\r\nend\r\n",
       MakeSettings(true, true, std::u16string(u"a\0", 2))},
      {"surrogate codes", kHeader + "  Host = #55357#56832\r\nend\r\n",
       MakeSettings(true, true, u"\U0001F600")},
      {"quoted bytes in the code page", kHeader + "  Host = 'B\xFChne \x80'\r\nend\r\n",
       MakeSettings(true, true, u"B\u00FChne \u20AC")},
      {"UTF-8 mark: quoted text is UTF-8",
       "\xEF\xBB\xBF" + kHeader + "  Host = 'B\xC3\xBChne \xE2\x82\xAC'\r\nend\r\n",
       MakeSettings(true, true, u"B\u00FChne \u20AC")},
      {"a code of 128 or more: quoted bytes are code units",
       kHeader + "  Host = '\x80'#8364'\xFC'\r\nend\r\n",
       MakeSettings(true, true, u"\u0080\u20AC\u00FC")},
      {"the rule holds per token", kHeader + "  Host = '\x80' + #8364\r\nend\r\n",
       MakeSettings(true, true, u"\u20AC\u20AC")},
      {"the rule with the UTF-8 mark",
       "\xEF\xBB\xBF" + kHeader + "  Host = '\xC3\xBC'#252 + '\xC3\xBC'\r\nend\r\n",
       MakeSettings(true, true, u"\u00C3\u00BC\u00FC\u00FC")},
      {"codes below 128 keep the code page", kHeader + "  Host = #65'\xFC'#127\r\nend\r\n",
       MakeSettings(true, true, u"A\u00FC\u007F")},
      {"empty text", kHeader + "  Host = 'x'\r\n  Host = ''\r\nend\r\n",
       MakeSettings(true, true, u"")},
      {"the last of two lines wins",
       kHeader + "  Filter_Message = False\r\n  Filter_Message = True\r\nend\r\n",
       MakeSettings(true, true, u"")},
      {"no properties", "object Settings: TSettings\r\nend\r\n", MakeSettings(true, true, u"")},
  };
  // Each row reads into its own fresh object.
  for (const ReadCase& c : cases) ExpectReads(c);
}

TEST(SettingsRead, UnknownPropertiesArePassedOverWithTheirValues) {
  // Unknown values of every kind must be stepped over: numbers with sign, exponent, c suffix or $,
  // identifiers, dotted references, nil, sets, nested lists, braced hex data and <item ... end>
  // collections with properties of their own.
  const std::string file = kHeader +
                           "  Tag = 5\r\n"
                           "  Width = -12\r\n"
                           "  Ratio = 1.5e3\r\n"
                           "  Price = 2.50c\r\n"
                           "  Mask = $FF\r\n"
                           "  Caption = 'x' + #39\r\n"
                           "  Filter_Message = False\r\n"
                           "  Font.Name = 'Arial'\r\n"
                           "  Host.Name = 'not the host'\r\n"
                           "  Color = clBtnFace\r\n"
                           "  Owner = Form1.Panel1\r\n"
                           "  Link = nil\r\n"
                           "  Anchors = [akLeft, akTop]\r\n"
                           "  Bytes = [0, 7]\r\n"
                           "  Empty = []\r\n"
                           "  Lines.Strings = (\r\n    'a'\r\n    'b' + 'c'\r\n    (1 2))\r\n"
                           "  Data = {\r\n    0A0B 0c0d\r\n    EF}\r\n"
                           "  Items = <\r\n    item\r\n      Name = 'a'\r\n    end\r\n"
                           "    item [1]\r\n      Name = 'b'\r\n      Sub = <>\r\n    end>\r\n"
                           "  Filter_QVAction_Presenter_SetPage = False\r\n"
                           "  Host = 'the host'\r\n"
                           "end\r\n";
  // Host.Name is a different property and leaves Host alone, and Filter_Message = False between
  // the skipped values still applies.
  ExpectReads({"unknown properties", file, MakeSettings(false, false, u"the host")});
}

// A value of the wrong kind leaves its property as it was; the properties after it are read.
TEST(SettingsRead, WrongKindKeepsThePropertyAndReadingGoesOn) {
  // The first eight lines give a known property a value of the wrong kind; only the last line has
  // the right kind.
  const std::string file = kHeader +
                           "  Filter_Message = 'False'\r\n"
                           "  Filter_QVAction_Presenter_SetPage = 0\r\n"
                           "  Filter_Message = Yes\r\n"
                           "  Filter_Message = [False]\r\n"
                           "  Host = True\r\n"
                           "  Host = 5\r\n"
                           "  Host = (\r\n'a')\r\n"
                           "  Host = nil\r\n"
                           "  Filter_QVAction_Presenter_SetPage = False\r\n"
                           "end\r\n";
  // Starts from values unlike the defaults, so a kept value cannot be mistaken for a reset one.
  Settings settings = MakeSettings(true, true, u"before");
  ReadSettings(file, settings);
  EXPECT_EQ(settings, MakeSettings(true, false, u"before")) << Describe(settings);
}

// Every one of these files breaks the rules; reading it throws and changes nothing, even the
// values of lines that stand before the fault.
TEST(SettingsRead, TextThatBreaksTheRulesChangesNothing) {
  // Valid start that changes two values but has no end; cases appending a fault check that these
  // earlier changes are dropped.
  const std::string good = kHeader + "  Filter_Message = False\r\n  Host = 'new'\r\n";
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"unclosed apostrophe at the end", good + "  Host = 'abc"},
      {"unclosed apostrophe before end", good + "  Host = 'abc\r\nend\r\n"},
      {"line end inside a quoted run", good + "  Host = 'ab\ncd'\r\nend\r\n"},
      {"missing end", good},
      {"inherited header", "inherited Settings: TSettings\r\n  Host = 'new'\r\nend\r\n"},
      {"inline header", "inline Settings: TSettings\r\n  Host = 'new'\r\nend\r\n"},
      {"position in the header", "object Settings: TSettings [1]\r\n  Host = 'new'\r\nend\r\n"},
      {"nested object", good + "  object Child: TChild\r\n  end\r\nend\r\n"},
      {"nested inherited object", good + "  inherited Child: TChild\r\n  end\r\nend\r\n"},
      {"garbage", "This is not a settings file at all."},
      {"binary garbage", std::string("\x01\x02\x03\x04\x05\x80\xFF", 7)},
      {"no equals sign", good + "  Filter_Message False\r\nend\r\n"},
      {"no value", good + "  Host =\r\nend\r\n"},
      {"plus without a text", good + "  Host = 'a' +\r\nend\r\n"},
      {"blank inside a text token", good + "  Host = 'a' #39\r\nend\r\n"},
      {"# without digits", good + "  Host = #\r\nend\r\n"},
      {"code above 65535", good + "  Host = #65536\r\nend\r\n"},
      {"text after end", good + "end\r\nend\r\n"},
      {"byte above 127 outside quotes", good + "  H\xC3\xB6st = 'x'\r\nend\r\n"},
      {"UTF-16 mark", std::string("\xFF\xFEo\0b\0j\0", 8)},
      {"UTF-16 big-endian mark", std::string("\xFE\xFF\0o\0b\0j", 8)},
      {"empty file", ""},
      {"three bytes", "obj"},
      {"unclosed set", good + "  Foo = [a, b\r\nend\r\n"},
      {"set without comma", good + "  Foo = [a b]\r\nend\r\n"},
      {"odd number of hex digits", good + "  Foo = {0A0}\r\nend\r\n"},
      {"unclosed binary", good + "  Foo = {0A0B\r\nend\r\n"},
      {"collection without item", good + "  Foo = <thing end>\r\nend\r\n"},
      {"unclosed list", good + "  Foo = (1 2\r\nend\r\n"},
      {"bad number", good + "  Foo = 1.e5\r\nend\r\n"},
      {"lone minus", good + "  Foo = -\r\nend\r\n"},
      {"lists nested too deeply",
       good + "  Foo = " + std::string(40, '(') + std::string(40, ')') + "\r\nend\r\n"},
  };
  // The last case opens 40 lists and is refused, while ModerateNestingIsRead accepts 20, so the
  // depth limit lies from 20 to 39.
  for (const auto& c : cases) {
    Settings settings = MakeSettings(true, false, u"as made");
    EXPECT_THROW(ReadSettings(c.file, settings), SettingsFileError) << c.what;
    EXPECT_EQ(settings, MakeSettings(true, false, u"as made"))
        << c.what << ": " << Describe(settings);
  }
}

TEST(SettingsRead, ModerateNestingIsRead) {
  const std::string file = kHeader + "  Foo = " + std::string(20, '(') + std::string(20, ')') +
                           "\r\n  Host = 'x'\r\nend\r\n";
  ExpectReads({"nesting", file, MakeSettings(true, true, u"x")});
}

TEST(SettingsRead, SizeLimit) {
  // The largest readable file: the written form padded with blanks up to the limit.
  std::string file = kHeader + "  Host = 'big'\r\nend\r\n";
  // Blanks after end are allowed, so padding keeps the file valid at exactly kMaxSettingsFileSize
  // bytes.
  file.resize(kMaxSettingsFileSize, ' ');
  ExpectReads({"exactly the limit", file, MakeSettings(true, true, u"big")});
  // One byte over the limit is refused although the content is still valid, and the defaults stay.
  file.push_back(' ');
  Settings settings;
  EXPECT_THROW(ReadSettings(file, settings), SettingsFileError);
  EXPECT_EQ(settings, Settings());
}

// Settings written and read back are the settings, whatever the host holds.
TEST(SettingsRead, RoundTripOfRandomSettings) {
  // Fixed seed: every run uses the same 500 hosts, so a failure can be repeated.
  std::mt19937 random(20261211);
  // Characters the writer must treat specially: apostrophe, hash, plus, equals, line ends, tab,
  // code zero, DEL, units above 127, both surrogate halves (random picks mostly leave them
  // unpaired) and 0xFFFF.
  const char16_t pool[] = {u'a', u'Z',  u'0',   u' ',   u'\'',  u'#',   u'+',
                           u'=', u'\r', u'\n',  u'\t',  0,      127,    128,
                           0xA0, 0xFC,  0x20AC, 0xD83D, 0xDE00, 0xD800, 0xFFFF};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
  // Length 0 covers the empty host, which the writer leaves out and the reader then keeps as the
  // default.
  std::uniform_int_distribution<std::size_t> length(0, 200);
  std::bernoulli_distribution coin;
  for (int round = 0; round < 500; ++round) {
    std::u16string host(length(random), u'a');
    for (char16_t& c : host) c = pool[pick(random)];
    const Settings written = MakeSettings(coin(random), coin(random), host);
    Settings read;
    ASSERT_NO_THROW(ReadSettings(WriteSettingsText(written), read)) << round;
    ASSERT_EQ(read, written) << round << ": " << Describe(written);
  }
}

}  // namespace
}  // namespace qvr::client
