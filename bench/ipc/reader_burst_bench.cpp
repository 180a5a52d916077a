// What a burst costs the slot reader in memory, and whether it is given back: a writer
// thread puts 50,000 messages of 1,000 bytes into the slot while the reader's creating thread
// is busy (its queue takes them all), then the loop delivers them; resident memory before,
// at the peak and after. Bounded in count and time; runs in a temporary runtime folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "base/event_loop.h"
#include "ipc/slot_reader.h"
#include "ipc/slot_writer.h"

namespace {

using namespace std::chrono_literals;

constexpr std::u16string_view kName = u"Quelvane\\RemoteSender";
constexpr int kMessages = 50'000;
constexpr std::size_t kMessageSize = 1000;

double ResidentMiB() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

}  // namespace

int main() {
  char folder[] = "/tmp/qvr-burst-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  ::setenv("XDG_RUNTIME_DIR", folder, 1);
  int status = 0;
  {
    qvr::base::EventLoop loop;
    qvr::ipc::SlotReader reader(kName, false);
    int delivered = 0;
    reader.SetMessageHandler(
        [&](qvr::ipc::SlotReader&, const std::u16string& text) { delivered += !text.empty(); });
    loop.ProcessPending();
    const double idle = ResidentMiB();

    // The creating thread is busy meanwhile: everything waits in the reader's queue.
    std::thread writer([] {
      qvr::ipc::SlotWriter slot(kName);
      const std::string message(kMessageSize, 'b');
      for (int i = 0; i < kMessages; ++i) {
        slot.Write(message.data(), static_cast<std::int32_t>(message.size()));
      }
    });
    writer.join();
    std::this_thread::sleep_for(500ms);  // the reader thread takes the last ones in
    const double peak = ResidentMiB();

    loop.RunUntil([&] { return delivered >= kMessages; }, 60s);
    loop.ProcessPending();  // the notifications of messages already delivered
    const double after = ResidentMiB();
    std::printf("messages %d of %d delivered\n", delivered, kMessages);
    std::printf("resident: idle %.1f MiB, queue full %.1f MiB, after delivery %.1f MiB\n", idle,
                peak, after);
    status = delivered == kMessages ? 0 : 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}
