#include "client/settings_store.h"

#include <exception>
#include <string>

#include "client/appdata.h"
#include "client/settings_file.h"

namespace qvr::client {

namespace {

// The text as the next start will read it: a file it would refuse must not replace a good one.
bool ReadsBackAs(const std::string& text, const Settings& settings) {
  Settings read_back;
  try {
    ReadSettings(text, read_back);
  } catch (const SettingsFileError&) {
    return false;
  }
  return read_back == settings;
}

std::string SettingsFolder() {
  const char separator = PathSeparator();
  return GetLocalAppDataFolder() + "Quelvane" + separator + "Remote Sender" + separator;
}

}  // namespace

SettingsStore::SettingsStore() : settings_file_name_(SettingsFolder()) {
  CreateFolderChain(settings_file_name_);
  settings_file_name_ += "RemoteSender.cfg";
  Load();
}

void SettingsStore::Load() {
  load_problem_.reset();
  try {
    if (const auto content = ReadFileIfExists(settings_file_name_, kMaxSettingsFileSize)) {
      ReadSettings(*content, settings_);
    }
  } catch (const FileAccessError& e) {
    load_problem_ = e.what();
  } catch (...) {
    // A settings file that is there but broken is not worth a word: the program starts with
    // what the object holds, and the end step writes a good file.
  }
}

std::optional<std::string> SettingsStore::Save() {
  if (load_problem_) return std::nullopt;
  try {
    const std::string text = WriteSettingsText(settings_);
    const std::string refused = "Cannot create file \"" + settings_file_name_ + "\". ";
    if (text.size() > kMaxSettingsFileSize) {
      return refused + "The settings would take " + std::to_string(text.size()) +
             " bytes, more than the " + std::to_string(kMaxSettingsFileSize) +
             " a settings file may hold.";
    }
    if (!ReadsBackAs(text, settings_)) return refused + "The settings would not read back.";
    ReplaceFile(settings_file_name_, text);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace qvr::client
