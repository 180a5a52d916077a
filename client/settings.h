// The client's three settings. One object per program, used on the UI thread only.
#pragma once

#include <string>

namespace qvr::client {

class Settings {
 public:
  bool FilterMessage() const { return filter_message_; }
  void SetFilterMessage(bool value) { filter_message_ = value; }

  bool FilterPresenterSetPage() const { return filter_set_page_; }
  void SetFilterPresenterSetPage(bool value) { filter_set_page_ = value; }

  // Host name or dotted IPv4 address of the relay server; empty stands for "localhost".
  const std::u16string& Host() const { return host_; }
  void SetHost(std::u16string value) { host_ = std::move(value); }

  bool operator==(const Settings&) const = default;

 private:
  bool filter_set_page_ = true;
  bool filter_message_ = true;
  std::u16string host_;
};

}  // namespace qvr::client
