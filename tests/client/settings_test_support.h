// A settings object with all three values, in one expression, for the tables of the tests.
#pragma once

#include <string>
#include <utility>

#include "client/settings.h"

namespace qvr::test {

inline client::Settings MakeSettings(bool filter_message, bool filter_set_page,
                                     std::u16string host) {
  client::Settings settings;
  settings.SetFilterMessage(filter_message);
  settings.SetFilterPresenterSetPage(filter_set_page);
  settings.SetHost(std::move(host));
  return settings;
}

}  // namespace qvr::test
