// The UI thread's message loops outside dialogs: the program's main loop, and a bounded
// loop for waiting until something has happened (tests, orderly shutdown).
#pragma once

#include <chrono>
#include <functional>

namespace qvr::win32_common {

// Runs the calling thread's messages until WM_QUIT; returns the exit code it carries.
int RunMessageLoop();

// Runs the calling thread's messages until `done` returns true (checked after each batch of
// messages, and at least every 10 ms for conditions that other threads change) or the time
// is up; returns the last answer of `done`. A WM_QUIT that arrives meanwhile
// ends the wait and is posted again for the loop outside.
bool RunMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Asks the calling thread's loop to end with `exit_code` (PostQuitMessage).
void RequestQuit(int exit_code = 0);

}  // namespace qvr::win32_common
