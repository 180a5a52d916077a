#include "win32_common/message_loop.h"

#include <algorithm>

#include "win32_common/win32_error.h"
#include "base/windows_api.h"

namespace qvr::win32_common {

namespace {

constexpr std::chrono::milliseconds kConditionSlice{10};

// Dispatches what is waiting; false when WM_QUIT came (posted again for the caller).
bool DispatchPending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace

int RunMessageLoop() {
  MSG message;
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) ThrowLastError("GetMessageW");
    if (got == 0) return static_cast<int>(message.wParam);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool RunMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  while (true) {
    if (done()) return true;
    if (!DispatchPending()) return done();
    if (done()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // MWMO_INPUTAVAILABLE: wake for messages already in the queue, not only for new ones.
    // A condition that another thread makes true sends no message: look again after a slice.
    const auto slice = std::min(left, kConditionSlice);
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(slice.count()), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
  }
}

void RequestQuit(int exit_code) {
  PostQuitMessage(exit_code);
}

}  // namespace qvr::win32_common
