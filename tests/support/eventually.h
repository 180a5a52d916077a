// Waiting for a condition that another thread or process makes true: polled, with a limit
// generous enough that only a fault reaches it.
#pragma once

#include <chrono>
#include <thread>

namespace qvr::test {

inline constexpr std::chrono::seconds kPatience{10};

// Waits up to `limit` for `done` to answer true; returns its last answer.
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds limit = kPatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace qvr::test
