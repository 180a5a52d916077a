// Scale: holds thousands of relay connections at once on loopback, each greeted and each
// relaying one message; reports the server's memory and threads, then the time to stop
// with every connection still open.
#include <atomic>
#include <cstdio>
#include <vector>

#include "base/process_limits.h"
#include "bench/server/bench_common.h"
#include "relay/protocol.h"

using namespace qvr;
using namespace qvr::bench;

int main(int argc, char** argv) {
  // Command line: connections (default 5000), then how many of them should be left mid-message
  // (default 1000).
  const int connections = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int mid_message_wanted = argc > 2 ? std::atoi(argv[2]) : 1000;
  // Both ends of every loopback connection are descriptors of this one process, so thousands of
  // connections need a raised open-file limit.
  const unsigned long limit = base::RaiseOpenFileLimit();
  PrivateSlotFolder folder;
  std::atomic<int> arrived{0};
  SlotDrain reader(server::kMessagesSlot, [&](std::string_view) { ++arrived; });

  // The baseline is read before the UI thread and the core exist, so the printed difference is the
  // server's share.
  const long rss_before = ProcStatus("VmRSS");
  const long threads_before = ProcStatus("Threads");
  UiThread ui;
  auto core = ListeningCore(ui);
  const std::uint16_t port = core->ListeningPort();

  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(120);
  std::vector<int> fds;
  int greeted = 0;
  // The loop stops at the first failed connect or greeting. The descriptor is stored before the
  // greeting is read, so it is closed at the end either way.
  for (int i = 0; i < connections && Clock::now() < deadline; ++i) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) break;
    fds.push_back(fd);
    if (!ReadExactly(fd, relay::kGreeting.size())) break;
    ++greeted;
    WriteAll(fd, relay::BuildFrame("connection " + std::to_string(i)));
  }
  // Waits until each greeted connection's one message has reached the slot, or until the 120 s
  // deadline.
  while (arrived < greeted && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Some peers are in the middle of their next message when the server stops.
  int mid_message = 0;
  // Unframed bytes go to every second connection, so with 5000 connections and 1000 wanted,
  // indices 0, 2, …, 1998 are left mid-message.
  for (std::size_t i = 0; i < fds.size() && mid_message < mid_message_wanted; i += 2) {
    if (WriteAll(fds[i], "half of a message")) ++mid_message;
  }
  const double open_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long open_now = static_cast<long>(core->OpenConnections());
  const long rss = ProcStatus("VmRSS");
  const long threads = ProcStatus("Threads");

  const auto stop_start = Clock::now();
  // Stop is timed on the UI thread while all connections are still open. The core is destroyed
  // only afterwards, and only then are the client ends closed.
  ui.Call([&] { core->Stop(); });
  const double stop_seconds = std::chrono::duration<double>(Clock::now() - stop_start).count();
  ui.Call([&] { core.reset(); });
  for (const int fd : fds) close(fd);

  std::printf("scale: %d connections asked (open-file limit %lu)\n", connections, limit);
  std::printf("  greeted %d, relayed %d, open at the server %ld, in %.2f s\n", greeted,
              arrived.load(), open_now, open_seconds);
  std::printf("  process RSS %.1f MB (%.1f MB before the server), threads %ld (%ld before)\n",
              rss / 1024.0, rss_before / 1024.0, threads, threads_before);
  std::printf("  stop with all open (%d of them mid-message): %.3f s\n", mid_message, stop_seconds);
  // Success needs every asked connection greeted and each one's message relayed.
  return greeted == connections && arrived == connections ? 0 : 1;
}
