/*
 * Starts a Windows thread whose stack size is a reservation and runs a heap copy of the body,
 * which the thread itself frees. Join waits for the thread and closes its handle, and the
 * destructor joins.
 */
#include "base/windows_api.h"

#include <system_error>
#include <utility>

#include "server/small_thread.h"

namespace qvr::server {

struct SmallThread::Native {
  HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI RunBody(LPVOID arg) {
  // The thread takes ownership here, so the body is deleted when it returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}

}  // namespace

SmallThread::SmallThread(std::size_t stack_size, std::function<void()> body)
    : native_(std::make_unique<Native>()) {
  auto heap_body = std::make_unique<std::function<void()>>(std::move(body));
  native_->thread = CreateThread(nullptr, stack_size, &RunBody, heap_body.get(),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (native_->thread == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateThread");
  }
  // Released only once CreateThread has succeeded; on failure the unique_ptr still owns the body
  // and frees it as the exception leaves.
  heap_body.release();  // the thread owns it now
}

SmallThread::~SmallThread() {
  Join();
}

void SmallThread::Join() {
  // A second Join finds the handle cleared and returns at once.
  if (!native_ || native_->thread == nullptr) return;
  WaitForSingleObject(native_->thread, INFINITE);
  CloseHandle(native_->thread);
  native_->thread = nullptr;
}

}  // namespace qvr::server
