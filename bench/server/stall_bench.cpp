// Stalls and floods: the server core in process, on loopback, against a slot owner that stops
// reading or a peer that sends nothing but form feeds. Bounded in count and time.
//
//   stop [PENDING]          owner process stopped (SIGSTOP) with its queue full, one write of
//                           PENDING form feeds (default 32768) waiting: time to stop, once as a
//                           stop signal does it (RequestStop from another thread, then Stop)
//                           and once as "&Beenden" does (Stop posted to the UI thread)
//   order [RUNS] [SECONDS]  one connection sends numbered messages; the owner process is
//                           stopped SECONDS (default 4) in the middle; inversions and losses
//   flood [PEERS] [SECONDS] PEERS connections (default 300) send form feeds as fast as they
//                           can for SECONDS (default 5); the process's RSS against idle
//   latency [PEERS] [SECONDS]  PEERS connections flood form feeds while one more sends a
//                           time-stamped message every 5 ms; its latency to the owner
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/process_limits.h"
#include "bench/server/bench_common.h"
#include "relay/protocol.h"

using namespace qvr;
using namespace qvr::bench;

namespace {

// The slot's owner in a process of its own, so that it can be stopped as a hung
// presentation program is: it writes every message it reads as one line into a pipe.
class OwnerProcess {
 public:
  // The parent keeps the pipe's read end and a thread that splits it into lines. The forked child
  // never returns from RunOwner, and each side closes the pipe end it does not use.
  OwnerProcess() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(fds[0]);
      RunOwner(fds[1]);
    }
    close(fds[1]);
    lines_ = fds[0];
    reader_ = std::thread([this] { ReadLines(); });
  }
  // Continuing, killing and reaping the child closes the pipe's write end. ReadLines then sees end
  // of file, which lets the join finish.
  ~OwnerProcess() {
    kill(pid_, SIGCONT);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reader_.join();
    close(lines_);
  }

  void Stop() { kill(pid_, SIGSTOP); }
  void Continue() { kill(pid_, SIGCONT); }

  // Hands over every line collected so far and leaves the list empty, so each message is taken
  // only once.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }
  // Polls the count every 2 ms. Returns false once the limit passes with fewer lines than asked.
  bool WaitForCount(std::size_t count, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Count() < count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  // In the child, each message read becomes one line in a stdio buffer. That buffer is flushed
  // only when Read returns something other than a message, so lines reach the parent in batches.
  // If the slot cannot be created, the child exits and the parent sees end of file.
  [[noreturn]] static void RunOwner(int out) {
    auto owner = ipc::SystemSlots().Create(server::kMessagesSlot, ipc::kSlotMaxMessage, 100);
    if (!owner) _exit(3);
    FILE* lines = fdopen(out, "w");
    std::string buffer(ipc::kSlotMaxMessage, '\0');
    for (;;) {
      std::size_t length = 0;
      const auto result = owner->Read(buffer.data(), buffer.size(), length);
      if (result == ipc::SlotOwner::ReadResult::kMessage) {
        fwrite(buffer.data(), 1, length, lines);
        fputc('\n', lines);
      } else {
        fflush(lines);
      }
    }
  }

  // Bytes after the last newline wait in partial across reads. A tail without a newline is dropped
  // at end of file or on a read error.
  void ReadLines() {
    std::string partial;
    char chunk[65536];
    for (;;) {
      const ssize_t n = read(lines_, chunk, sizeof chunk);
      if (n <= 0) return;
      std::lock_guard lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] == '\n') {
          messages_.push_back(std::move(partial));
          partial.clear();
        } else {
          partial.push_back(chunk[i]);
        }
      }
    }
  }

  pid_t pid_ = -1;
  int lines_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Returns a connection whose greeting has already been consumed, or throws.
int Connected(std::uint16_t port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0 || !ReadExactly(fd, relay::kGreeting.size())) throw std::runtime_error("connect");
  return fd;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Two rounds share one owner process, each with a fresh core: first stop as a signal handler
// would, then as the menu command would.
int RunStop(std::size_t pending) {
  OwnerProcess owner;
  std::printf("stop: owner stopped (SIGSTOP), queue full, one write of %zu form feeds waiting\n",
              pending);
  for (const bool from_signal : {true, false}) {
    UiThread ui;
    auto core = ListeningCore(ui);
    const int fd = Connected(core->ListeningPort());
    WriteAll(fd, "first\x0C");
    // The first line must arrive before the owner is stopped, which proves the connection relays.
    // It is then taken away, so only lines from the pending write are counted later.
    if (!owner.WaitForCount(1, std::chrono::seconds(10))) return 1;
    owner.Take();
    owner.Stop();
    // While the owner is stopped this write cannot be delivered. The one-second sleep lets the
    // server's queue fill.
    WriteAll(fd, std::string(pending, '\x0C'));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the queue fills, the writer waits
    const auto probe = Clock::now();
    // An empty task on the UI thread shows whether that thread still answers while the server's
    // writer is blocked.
    ui.Call([] {});
    std::printf("  (UI thread answered a task in %.3f s)\n", Seconds(Clock::now() - probe));
    const auto start = Clock::now();
    // In the first round RequestStop comes from this thread, not the UI thread, before Stop is
    // posted.
    if (from_signal) core->RequestStop();
    ui.Call([&] { core->Stop(); });
    const double took = Seconds(Clock::now() - start);
    ui.Call([&] { core.reset(); });
    close(fd);
    // The owner resumes only after the core is gone and the socket is closed. After 300 ms, the
    // lines it read show how much had been placed.
    owner.Continue();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t placed = owner.Take().size();
    std::printf("  %-40s %.3f s (%zu of the %zu had been placed)\n",
                from_signal ? "stop signal (RequestStop, then Stop):"
                            : "\"&Beenden\" (Stop on the UI thread):",
                took, placed, pending);
  }
  return 0;
}

int RunOrder(int runs, int stall_seconds) {
  OwnerProcess owner;
  constexpr int kMessages = 20000;
  std::printf(
      "order: %d runs, %d numbered messages on one connection, owner stopped %d s "
      "after the first half\n",
      runs, kMessages, stall_seconds);
  int failures = 0;
  for (int run = 1; run <= runs; ++run) {
    UiThread ui;
    auto core = ListeningCore(ui);
    const int fd = Connected(core->ListeningPort());
    std::thread stall;
    const auto started = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
      // Halfway through, the owner is stopped and a thread resumes it after stall_seconds. Writes
      // continue throughout the stall.
      if (i == kMessages / 2) {
        owner.Stop();
        stall = std::thread([&owner, stall_seconds] {
          std::this_thread::sleep_for(std::chrono::seconds(stall_seconds));
          owner.Continue();
        });
      }
      if (!WriteAll(fd, relay::BuildFrame(std::to_string(i)))) break;
    }
    WriteAll(fd, relay::BuildFrame("end"));
    // The join comes after all writes, so the owner is running again before the collection starts.
    stall.join();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::vector<std::string> got;
    while (Clock::now() < deadline) {
      auto more = owner.Take();
      got.insert(got.end(), more.begin(), more.end());
      // Collection ends when the newest line is "end", or after 30 s.
      if (!got.empty() && got.back() == "end") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double took = Seconds(Clock::now() - started);
    int inversions = 0;
    int previous = -1;
    int arrived = 0;
    for (const auto& message : got) {
      if (message == "end") continue;
      const int number = std::atoi(message.c_str());
      // A number no greater than the highest so far counts as an inversion, duplicates included.
      // For 0, 1, 3, 2 the 2 counts, and previous stays 3.
      if (number <= previous) ++inversions;
      previous = std::max(previous, number);
      ++arrived;
    }
    const bool ended = !got.empty() && got.back() == "end";
    std::printf("  run %2d: %d arrived, %d lost, %d inversions, end %s, %.1f s\n", run, arrived,
                kMessages - arrived, inversions, ended ? "arrived" : "MISSING", took);
    // Lost messages alone do not fail a run; only inversions or a missing "end" do.
    if (inversions > 0 || !ended) ++failures;
    ui.Call([&] { core.reset(); });
    close(fd);
  }
  std::printf("  runs with inversions or without the end: %d of %d\n", failures, runs);
  return failures == 0 ? 0 : 1;
}

// Sends form feeds on every connection for `seconds`, as fast as they are taken.
std::size_t Flood(const std::vector<int>& fds, double seconds, const std::atomic<bool>& stop) {
  // Non-blocking sends, only to sockets poll reports writable, keep one full connection from
  // holding up the others. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. The
  // return value counts bytes accepted, each one a form feed.
  const std::string chunk(relay::kMaxRead, '\x0C');
  std::size_t sent = 0;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<pollfd> polled;
  for (const int fd : fds) polled.push_back({fd, POLLOUT, 0});
  while (Clock::now() < deadline && !stop) {
    // The 50 ms timeout lets the deadline and the stop flag be checked even when no socket is
    // writable.
    if (poll(polled.data(), polled.size(), 50) <= 0) continue;
    for (auto& entry : polled) {
      if ((entry.revents & POLLOUT) == 0) continue;
      const ssize_t n = send(entry.fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
    }
  }
  return sent;
}

int RunFlood(int peers, int seconds) {
  const unsigned long limit = base::RaiseOpenFileLimit();
  (void)limit;
  PrivateSlotFolder folder;
  std::atomic<std::size_t> arrived{0};
  SlotDrain drain(server::kMessagesSlot, [&](std::string_view) { ++arrived; });
  UiThread ui;
  auto core = ListeningCore(ui);
  std::vector<int> fds;
  for (int i = 0; i < peers; ++i) fds.push_back(Connected(core->ListeningPort()));
  // Half a second of settling after connecting makes the idle RSS the baseline with every
  // connection in place.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long idle = ProcStatus("VmRSS");
  std::atomic<bool> stop{false};
  long peak = idle;
  // The sampler records the highest RSS every 20 ms. peak is written only by this thread and read
  // after the join.
  std::thread sampler([&] {
    while (!stop) {
      peak = std::max(peak, ProcStatus("VmRSS"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = Clock::now();
  const std::size_t sent = Flood(fds, seconds, stop);
  const double took = Seconds(Clock::now() - start);
  // The arrival count is taken right after flooding, before stopping, so the rate covers only the
  // flood.
  const std::size_t arrived_in_time = arrived;
  const long during = ProcStatus("VmRSS");
  stop = true;
  sampler.join();
  const auto stop_start = Clock::now();
  // Stop is timed while the connections still hold unsent form feeds.
  ui.Call([&] { core->Stop(); });
  const double stop_took = Seconds(Clock::now() - stop_start);
  ui.Call([&] { core.reset(); });
  for (const int fd : fds) close(fd);
  std::printf("flood: %d connections sending form feeds for %.1f s\n", peers, took);
  std::printf(
      "  sent %.1f M form feeds; %.2f M messages arrived at the owner meanwhile (%.0f /s)\n",
      sent / 1e6, arrived_in_time / 1e6, arrived_in_time / took);
  std::printf(
      "  RSS idle with all connected %.1f MB; peak %.1f MB (+%.1f MB); at the end %.1f MB\n",
      idle / 1024.0, peak / 1024.0, (peak - idle) / 1024.0, during / 1024.0);
  std::printf("  stop while flooding: %.3f s\n", stop_took);
  return 0;
}

int RunLatency(int peers, int seconds) {
  PrivateSlotFolder folder;
  std::mutex mutex;
  std::vector<std::int64_t> latencies;
  std::atomic<std::size_t> arrived{0};
  SlotDrain drain(server::kMessagesSlot, [&](std::string_view message) {
    ++arrived;
    // Only messages starting with 't' carry a timestamp; form feeds count only toward arrived.
    if (message.size() < 2 || message[0] != 't') return;
    const std::int64_t sent = std::atoll(std::string(message.substr(1)).c_str());
    std::lock_guard lock(mutex);
    latencies.push_back(NowNs() - sent);
  });
  UiThread ui;
  auto core = ListeningCore(ui);
  std::vector<int> fds;
  for (int i = 0; i < peers; ++i) fds.push_back(Connected(core->ListeningPort()));
  const int timed = Connected(core->ListeningPort());
  std::atomic<bool> stop{false};
  // The flood runs half a second longer than the timed sender and starts 250 ms before it, so
  // every timed message travels under load.
  std::thread flood([&] { Flood(fds, seconds + 0.5, stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  int sent = 0;
  while (Clock::now() < deadline) {
    std::string stamp = std::to_string(NowNs());
    stamp.insert(stamp.begin(), 't');
    // The timestamp is taken just before the write, so the latency spans the socket, the server
    // and the slot.
    WriteAll(timed, relay::BuildFrame(stamp));
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  flood.join();
  const auto wait_until = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      // Waits until each timed message has a latency, or 10 s, holding the lock the drain uses for
      // the check.
      if (latencies.size() >= static_cast<std::size_t>(sent) || Clock::now() > wait_until) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ui.Call([&] { core.reset(); });
  for (const int fd : fds) close(fd);
  close(timed);
  std::lock_guard lock(mutex);
  std::vector<std::int64_t> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  const auto percentile = [&](double p) {
    return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(p * (sorted.size() - 1))] / 1e6;
  };
  std::printf("latency: %d peers flooding form feeds, one more sending every 5 ms for %d s\n",
              peers, seconds);
  std::printf("  timed messages %zu of %d arrived; %.1f M messages in all\n", sorted.size(), sent,
              arrived / 1e6);
  std::printf("  latency socket->slot: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(0.5),
              percentile(0.99), percentile(1.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const auto number = [&](int index, int fallback) {
    return argc > index ? std::atoi(argv[index]) : fallback;
  };
  if (mode == "stop" || mode == "order") {
    PrivateSlotFolder folder;  // before the owner process forks, so both use it
    // The pending count defaults to relay::kMaxRead; order takes runs (default 10) and stall
    // seconds (default 4).
    if (mode == "stop") return RunStop(static_cast<std::size_t>(number(2, relay::kMaxRead)));
    return RunOrder(number(2, 10), number(3, 4));
  }
  if (mode == "flood") return RunFlood(number(2, 300), number(3, 5));
  if (mode == "latency") return RunLatency(number(2, 10), number(3, 5));
  // An unknown or missing mode prints usage and exits with 2.
  std::fprintf(stderr, "usage: %s stop|order|flood|latency [...]\n", argv[0]);
  return 2;
}
