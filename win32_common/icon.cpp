#include "win32_common/icon.h"

#include "win32_common/win32_error.h"

namespace qvr::win32_common {

Icon::Icon(int resource_id, Size size) {
  const bool small = size == Size::kSmall;
  // The sizes follow the system's DPI; LoadImageW picks the closest picture of the icon.
  const int width = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
  const int height = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  handle_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource_id),
                                          IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
  if (handle_ == nullptr) ThrowLastError("LoadImageW");
}

Icon::~Icon() {
  DestroyIcon(handle_);
}

}  // namespace qvr::win32_common
