// How a failure that reaches the client's top level is put before the user: the text and
// title of the error box, and the same text on the headless program's error output.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace qvr::client {

// The error's text, followed by "." when its last character has a code above that of ".".
std::string ErrorBoxText(std::string_view message);

// The executable's file name up to its first period, every character after the first in
// lower case: "/opt/bin/QVRemoteClient" -> "Qvremoteclient". Text is UTF-8. Folders end at
// "/", and also at a backslash where that is the system's separator.
std::string ApplicationTitle(std::string_view executable_path);

// The text of the innermost error that has one, following std::nested_exception; empty when
// no error in the chain carries a text.
std::string InnermostErrorText(std::exception_ptr error);

// The modal box in which a failure that reaches the top of the UI thread is shown: the error
// icon, this title and text (UTF-8), and a single "OK" button. Every tray layer shows this.
struct ErrorBox {
  std::string title;
  std::string text;
  bool operator==(const ErrorBox&) const = default;
};
// For a message already worded (ErrorBoxText is applied), and for a caught error (the text
// of its innermost error).
ErrorBox MakeErrorBox(std::string_view executable_path, std::string_view message);
ErrorBox MakeErrorBox(std::string_view executable_path, std::exception_ptr error);

}  // namespace qvr::client
