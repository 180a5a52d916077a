// An icon loaded from the program's resources at the size the system wants, destroyed with
// its owner.
#pragma once

#include "base/windows_api.h"

namespace qvr::win32_common {

class Icon {
 public:
  enum class Size { kSmall, kLarge };  // tray and title bar; Alt+Tab and dialogs

  // The icon resource `resource_id` of this program; throws when it is missing.
  Icon(int resource_id, Size size);
  ~Icon();
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;

  HICON handle() const { return handle_; }

 private:
  HICON handle_;
};

}  // namespace qvr::win32_common
