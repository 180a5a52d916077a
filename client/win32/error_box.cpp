/*
 * Shows a top-level error, or a message already worded, in an error box whose wording MakeErrorBox
 * builds from the running executable's path.
 */
#include "client/win32/error_box.h"

#include <string>

#include "client/error_text.h"
#include "win32_common/modal_box.h"
#include "win32_common/text.h"

namespace qvr::client::win32 {

namespace {

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = 0;
  // GetModuleFileNameW returns the full buffer size when it had to truncate, so the buffer doubles
  // until the path fits: a 300-character path fills all 260 places, then fits in 520.
  while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
         path.size()) {
    path.resize(path.size() * 2);
  }
  path.resize(length);
  return win32_common::WideToUtf8(path);
}

void Show(const ErrorBox& box) {
  win32_common::ModalBox::Show(nullptr, win32_common::BoxIcon::kError,
                               win32_common::Utf8ToWide(box.title),
                               win32_common::Utf8ToWide(box.text), MB_OK);
}

}  // namespace

void ShowErrorBox(std::exception_ptr error) {
  Show(MakeErrorBox(ExecutablePath(), error));
}

void ShowErrorText(std::string_view message) {
  Show(MakeErrorBox(ExecutablePath(), message));
}

}  // namespace qvr::client::win32
