// The settings store: owns the client's one settings object for the whole run and keeps it
// in the settings file RemoteSender.cfg below the per-user application-data folder.
//
// Use from the program, on the UI thread:
//
//   qvr::client::SettingsStore store;             // start step: before any window is made
//   ... windows read and change store.settings() ...
//   if (auto error = store.Save()) Show(*error);   // end step: after the windows are gone
//   // the store (and the object) is released when it leaves scope
//
// Changes reach the file only through Save(). A process that ends without calling it keeps
// the file as it was.
#pragma once

#include <optional>
#include <string>

#include "client/settings.h"

namespace qvr::client {

class SettingsStore {
 public:
  // The start step: builds SettingsFileName ("<local app data>/Quelvane/Remote Sender/
  // RemoteSender.cfg", or that path relative to the current folder when the platform names
  // no such folder), creates the folders (failure not looked at), makes the object with its
  // initial values (both flags true, empty host) and loads the file. Never throws for a
  // missing, unreadable or malformed file.
  SettingsStore();
  ~SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The program's one settings object.
  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }

  // Full path of the settings file, fixed at start (UTF-8).
  const std::string& settings_file_name() const { return settings_file_name_; }

  // Reads the file into the object if it exists. Swallows the failures of a file that is
  // there to be read: a text that breaks the rules changes nothing, a binary file keeps the
  // values read before its fault, and a file larger than kMaxSettingsFileSize is not read at
  // all; the end step replaces such a file. A file this user may not open is a different
  // matter: it is left alone for good, and LoadProblem() says why.
  void Load();

  // The text for the user when the settings file exists but may not be opened; the program
  // reports it once, at start. Save() then leaves that file as it is.
  const std::optional<std::string>& LoadProblem() const { return load_problem_; }

  // The end step's write: replaces the file with the text form of the object, whether or not
  // anything changed. Returns nothing on success (and when the file may not be opened, which
  // LoadProblem() has told already), or the error text for the user: the old file is then
  // left as it was. Refuses a text that would not be read back the same, such as one larger
  // than a settings file may be.
  std::optional<std::string> Save();

 private:
  std::string settings_file_name_;
  Settings settings_;
  std::optional<std::string> load_problem_;
};

}  // namespace qvr::client
