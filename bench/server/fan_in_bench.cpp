// Fan-in: N clients each send M messages of 100 bytes through the server into a slot whose
// owner reads on its own thread. Reports messages per second and the latency from the
// socket write to the arrival in the slot.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "bench/server/bench_common.h"
#include "relay/protocol.h"

using namespace qvr;
using namespace qvr::bench;

namespace {

constexpr std::size_t kMessageSize = 100;
constexpr auto kTimeLimit = std::chrono::seconds(60);

std::string MakeMessage(int client, int seq) {
  char head[64];
  const int n =
      std::snprintf(head, sizeof head, "%d %d %lld ", client, seq, static_cast<long long>(NowNs()));
  std::string message(head, static_cast<std::size_t>(n));
  message.resize(kMessageSize, 'x');
  return message;
}

}  // namespace

int main(int argc, char** argv) {
  // Command line: clients (default 10), messages per client (default 20000), then messages per
  // second per client (default 0).
  const int clients = argc > 1 ? std::atoi(argv[1]) : 10;
  const int per_client = argc > 2 ? std::atoi(argv[2]) : 20000;
  // Messages per second per client; 0 sends as fast as the connection takes them.
  const int rate = argc > 3 ? std::atoi(argv[3]) : 0;
  PrivateSlotFolder folder;

  std::mutex mutex;
  std::vector<std::int64_t> latencies;
  // Room for every timed message is reserved up front, so the push_back done under the lock by the
  // reader does not reallocate during the run.
  latencies.reserve(static_cast<std::size_t>(clients) * per_client);
  std::int64_t last_arrival = 0;
  std::size_t arrived = 0;  // the closing "quit" of each client included
  // Runs on the drain's thread for each message. The closing "quit" frame does not parse as three
  // numbers, so it counts toward arrived but adds no latency.
  SlotDrain reader(server::kMessagesSlot, [&](std::string_view message) {
    const std::int64_t now = NowNs();
    long long sent = 0;
    int client = 0;
    int seq = 0;
    // The first 64 bytes are copied into a std::string because a string_view carries no
    // terminating zero and sscanf needs one.
    const bool timed = std::sscanf(std::string(message.substr(0, 64)).c_str(), "%d %d %lld",
                                   &client, &seq, &sent) == 3;
    std::lock_guard lock(mutex);
    if (timed) latencies.push_back(now - sent);
    ++arrived;
    last_arrival = now;
  });

  UiThread ui;
  auto core = ListeningCore(ui);
  const std::uint16_t port = core->ListeningPort();

  // One start time serves three purposes: the 60 s deadline, the pacing schedule and the
  // throughput window, which ends at last_arrival.
  const std::int64_t start = NowNs();
  std::vector<std::thread> senders;
  for (int c = 0; c < clients; ++c) {
    senders.emplace_back([c, per_client, rate, port, start] {
      const int fd = ConnectLoopback(port);
      // A sender that cannot connect or read the greeting quietly ends, and its messages are then
      // missing from arrived.
      if (fd < 0 || !ReadExactly(fd, relay::kGreeting.size())) return;
      const auto deadline = start + std::chrono::nanoseconds(kTimeLimit).count();
      for (int i = 0; i < per_client && NowNs() < deadline; ++i) {
        if (rate > 0) {
          // Message i is due i/rate seconds after start, so rate 1000 puts message 5 at 5 ms.
          // Waiting in 50 µs sleeps keeps the pace without drifting behind.
          const std::int64_t due = start + static_cast<std::int64_t>(i) * 1000000000 / rate;
          while (NowNs() < due) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!WriteAll(fd, relay::BuildFrame(MakeMessage(c, i)))) break;
      }
      // The "quit" frame is sent even after a failed write. The thread then reads until the server
      // closes the connection, so it ends only when the server has finished with it.
      WriteAll(fd, relay::BuildFrame("quit"));
      char byte;
      while (read(fd, &byte, 1) > 0) {
      }
      close(fd);
    });
  }
  for (auto& t : senders) t.join();
  // Every data message plus one "quit" per client: 10 clients of 20000 give 200010.
  const std::size_t expected = static_cast<std::size_t>(clients) * per_client + clients;
  const auto wait_until = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (arrived >= expected) break;
    }
    if (Clock::now() > wait_until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The core is destroyed on the UI thread, before the results are read under the lock.
  ui.Call([&] { core.reset(); });

  std::lock_guard lock(mutex);
  std::vector<std::int64_t> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  // The index is p·(n−1), truncated, so with 1001 samples p99 is element 990. Dividing by 1e6
  // turns nanoseconds into milliseconds.
  const auto percentile = [&](double p) {
    return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(p * (sorted.size() - 1))] / 1e6;
  };
  const double seconds = (last_arrival - start) / 1e9;
  std::printf("fan-in: %d clients x %d messages of %zu bytes, %s\n", clients, per_client,
              kMessageSize,
              rate > 0 ? (std::to_string(rate) + " msgs/s per client").c_str() : "unpaced");
  std::printf("  arrived %zu of %zu in %.3f s: %.0f messages/s\n", arrived, expected, seconds,
              arrived / seconds);
  std::printf("  latency write->slot: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(0.5),
              percentile(0.99), percentile(1.0));
  // The exit status is 0 only when every frame, quits included, reached the slot.
  return arrived == expected ? 0 : 1;
}
