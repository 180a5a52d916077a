// The texts of the client's top-level error report.
#include "client/error_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "client/forwarder.h"

namespace qvr::client {
namespace {

// One table row: the raw error message and the text the error box must show for it.
struct TextCase {
  std::string message;
  std::string shown;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name a failing row by
// its message.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.message);
}

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

// The table fixes the rule by character code against '.' (2E). '-' (2D), a blank (20) and '.'
// itself get nothing. '/' (2F), '0' (30), letters and the last byte of "ß" (9F) get a period. An
// empty message stays empty.
TEST_P(ErrorBoxTextTest, AddsAPeriodAfterACharacterAboveThePeriod) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorBoxTextTest,
    ::testing::Values(TextCase{"Connection refused", "Connection refused."},
                      TextCase{"Connect timed out.", "Connect timed out."},
                      TextCase{"Socket Error # 111\nConnection refused",
                               "Socket Error # 111\nConnection refused."},
                      TextCase{"ends in a dash -", "ends in a dash -"},   // '-' is below '.'
                      TextCase{"ends in a slash/", "ends in a slash/."},  // '/' is above '.'
                      TextCase{"ends in a blank ", "ends in a blank "},
                      TextCase{"number 0", "number 0."},
                      TextCase{"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F."},  // "Grüß"
                      TextCase{"", ""}));

struct TitleCase {
  std::string path;
  std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.path);
}

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

// The file name after the last separator is cut at its first period. Its first character keeps its
// case and the rest is lowered: "qv.Remote.client" gives "qv", and ".hidden" gives an empty title.
TEST_P(ApplicationTitleTest, FileNameUpToTheFirstPeriodCapitalisedOnce) {
  EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationTitleTest,
    ::testing::Values(TitleCase{"/usr/local/bin/QVRemoteClient", "Qvremoteclient"},
                      TitleCase{"QVRemoteClient.exe", "Qvremoteclient"},
                      TitleCase{"./build/bin/qv.Remote.client", "qv"},  // the first stays as it is,
                      TitleCase{"/opt/x.y/lOWER", "lower"},
                      TitleCase{"\xC3\x84RGER.bin", "\xC3\x84rger"},  // "ÄRGER" -> "Ärger"
                      TitleCase{"/bin/.hidden", ""}));

// The SocketError is wrapped by std::throw_with_nested, so its text has to be found below the
// outer error's "outer". A thrown int has no text and yields an empty string.
TEST(InnermostErrorTextTest, ShowsTheTextOfTheInnermostErrorThatHasOne) {
  std::exception_ptr error;
  try {
    try {
      throw SocketError(111, "Connection refused");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    error = std::current_exception();
  }
  EXPECT_EQ(InnermostErrorText(error), "Socket Error # 111\nConnection refused");
  EXPECT_EQ(InnermostErrorText(std::make_exception_ptr(ConnectTimeoutError())),
            "Connect timed out.");
  EXPECT_EQ(InnermostErrorText(std::make_exception_ptr(42)), "");
}

// Without the backslash as a separator, the whole string is the file name up to ".exe". Its first
// 'C' is kept and the rest is lowered.
TEST(ApplicationTitleTest, BackslashEndsAFolderWhereTheSystemSeparatesWithIt) {
  const std::string path = "C:\\Programme\\Quelvane\\QVRemoteClient.exe";
  if (std::filesystem::path::preferred_separator == '\\') {
    EXPECT_EQ(ApplicationTitle(path), "Qvremoteclient");
  } else {
    // A backslash is an ordinary character of a file name here.
    EXPECT_EQ(ApplicationTitle(path), "C:\\programme\\quelvane\\qvremoteclient");
  }
}

// The title comes from the path and the text from the innermost error after the period rule.
// "Fertig!" keeps its '!' without a period because '!' is below '.'.
TEST(ErrorBoxTest, TitleFromTheProgramTextFromTheInnermostErrorWithItsPeriod) {
  const struct {
    std::exception_ptr error;
    ErrorBox box;
  } cases[] = {
      {std::make_exception_ptr(ConnectTimeoutError()), {"Qvremoteclient", "Connect timed out."}},
      {std::make_exception_ptr(SocketError(10061, "Connection refused.")),
       {"Qvremoteclient", "Socket Error # 10061\nConnection refused."}},
      {std::make_exception_ptr(std::runtime_error("Host unknown")),
       {"Qvremoteclient", "Host unknown."}},
      {std::make_exception_ptr(std::runtime_error("Fertig!")), {"Qvremoteclient", "Fertig!"}},
      {std::make_exception_ptr(42), {"Qvremoteclient", ""}},
  };
  // Streaming the box text names the failing row, since ErrorBox itself may print only as bytes.
  for (const auto& c : cases) {
    EXPECT_EQ(MakeErrorBox("/usr/bin/QVRemoteClient", c.error), c.box) << c.box.text;
  }
  EXPECT_EQ(MakeErrorBox("./client_qt_test", std::string_view("Cannot create file x")),
            (ErrorBox{"client_qt_test", "Cannot create file x."}));
}

}  // namespace
}  // namespace qvr::client
