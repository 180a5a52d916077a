/*
 * Saves the settings at the end; a failed write shows an error box.
 */
#include "client/qt/end_step.h"

#include "client/qt/error_box.h"

namespace qvr::client::qt {

void SaveSettingsAtEnd(SettingsStore& store) {
  if (auto error = store.Save()) ShowErrorText(*error);
}

}  // namespace qvr::client::qt
