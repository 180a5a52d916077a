// What a slot owner costs while it has no descriptor left to accept a writer: an owner in a
// child process with a soft limit of 64 descriptors, 80 writers connected to it and idle, and
// the CPU time the owner's reading thread takes over a few seconds. Then half the writers
// leave, and the bench counts how many of the rest the owner greets by itself. Bounded in
// count and time; everything runs in a temporary runtime folder.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ipc/slot_channel.h"
#include "ipc/slot_endpoint_posix.h"

namespace {

using namespace std::chrono_literals;

constexpr std::u16string_view kName = u"Quelvane\\Messages";
constexpr rlim_t kDescriptorLimit = 64;
constexpr int kWriters = 80;
constexpr auto kMeasured = 3s;

// The owner: a soft limit of 64 descriptors, then reading until killed.
[[noreturn]] void RunOwner(int ready) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = kDescriptorLimit;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  auto owner =
      qvr::ipc::SystemSlots().Create(kName, qvr::ipc::kSlotMaxMessage, qvr::ipc::kWaitForever);
  const char answer = owner ? 'y' : 'n';
  [[maybe_unused]] const ssize_t written = ::write(ready, &answer, 1);
  std::vector<char> buffer(qvr::ipc::kSlotMaxMessage);
  while (owner) {
    std::size_t length = 0;
    owner->Read(buffer.data(), buffer.size(), length);
  }
  ::_exit(1);
}

// User and system CPU time of `pid` so far, in clock ticks.
long CpuTicks(pid_t pid) {
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return -1;
  char text[1024] = {};
  const std::size_t size = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
  const char* rest = std::strrchr(text, ')');
  if (rest == nullptr || size == 0) return -1;
  long utime = 0;
  long stime = 0;
  if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                  &stime) != 2) {
    return -1;
  }
  return utime + stime;
}

int ConnectRaw(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writers whose greeting has arrived within `limit`.
int Greeted(const std::vector<int>& writers, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int greeted = 0;
  for (const int fd : writers) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count()))) > 0) ++greeted;
  }
  return greeted;
}

}  // namespace

int main() {
  char folder[] = "/tmp/qvr-exhaustion-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  int ready[2];
  if (::pipe(ready) != 0) return 1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    RunOwner(ready[1]);
  }
  ::close(ready[1]);
  char answer = 0;
  if (::read(ready[0], &answer, 1) != 1 || answer != 'y') {
    std::fprintf(stderr, "owner could not be made\n");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 1;
  }
  const std::string path = qvr::ipc::posix::ResolveEndpoint(kName, false)->socket_path;

  std::vector<int> writers;
  for (int i = 0; i < kWriters; ++i) {
    const int fd = ConnectRaw(path);
    if (fd >= 0) writers.push_back(fd);
  }
  std::this_thread::sleep_for(500ms);  // the owner takes what it can
  const int greeted_before = Greeted(writers, 0ms);
  const long ticks_before = CpuTicks(child);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kMeasured);
  const long ticks_after = CpuTicks(child);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu =
      100.0 * static_cast<double>(ticks_after - ticks_before) / ::sysconf(_SC_CLK_TCK) / seconds;

  // Half of the greeted writers leave; the owner should take the waiting ones by itself.
  std::vector<int> staying;
  int left = 0;
  for (const int fd : writers) {
    pollfd entry{fd, POLLIN, 0};
    if (left < greeted_before / 2 && ::poll(&entry, 1, 0) > 0) {
      ::close(fd);
      ++left;
    } else {
      staying.push_back(fd);
    }
  }
  const int greeted_after = Greeted(staying, 2000ms);

  std::printf("limit %llu, writers connected %zu, greeted %d\n",
              static_cast<unsigned long long>(kDescriptorLimit), writers.size(), greeted_before);
  std::printf("owner CPU while writers wait: %.1f %% of a core over %.1f s\n", cpu, seconds);
  std::printf("after %d writers left: %d of %zu staying writers greeted\n", left, greeted_after,
              staying.size());

  for (const int fd : staying) ::close(fd);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::filesystem::remove_all(folder);
  return 0;
}
