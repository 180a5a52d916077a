// A registered window class that is unregistered again when its owner goes.
#pragma once

#include <string>

#include "base/windows_api.h"

namespace qvr::win32_common {

class WindowClass {
 public:
  // Registers `name` in this module with `procedure`; throws when the system refuses.
  WindowClass(std::wstring name, WNDPROC procedure, UINT style = 0);
  ~WindowClass();
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

  const wchar_t* name() const { return name_.c_str(); }
  HINSTANCE instance() const { return instance_; }

 private:
  std::wstring name_;
  HINSTANCE instance_;
};

}  // namespace qvr::win32_common
