// The slot channel's Linux backend: where its slots live (file names, the private folder),
// its own rule for a full queue, what a crashed owner leaves behind, and the documented
// format a foreign writer speaks.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ipc/slot_channel.h"
#include "ipc/slot_diagnosis.h"
#include "ipc/slot_endpoint_posix.h"
#include "ipc/slot_writer.h"
#include "tests/ipc/slot_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

namespace qvr::test {
namespace {

namespace fs = std::filesystem;
using ipc::posix::SlotFileName;

constexpr std::u16string_view kName = u"Quelvane\\Messages";

struct FileNameCase {
  std::u16string name;
  std::string file;
};

TEST(SlotFileName, EncodesNamesCaseInsensitivelyAndSafely) {
  const FileNameCase cases[] = {
      {u"Quelvane\\Messages", "quelvane%5Cmessages"},
      {u"Quelvane\\RemoteSender", "quelvane%5Cremotesender"},
      {u"QUELVANE\\messages", "quelvane%5Cmessages"},
      {u"a.b_c-d09", "a.b_c-d09"},
      {u"x/y z%", "x%2Fy%20z%25"},
      {u"\u00C4\u20AC", "%C3%84%E2%82%AC"},  // UTF-8 bytes; non-ASCII letters keep their case
      {u".", "%2E"},
      {u"..", "%2E."},
      {u"slot.lock", "slot%2Elock"},  // never the lock file of the slot "slot"
      {u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SlotFileName(c.name), c.file) << c.file;
  }
}

// A full queue holds a writer back for a second at most: the server's writer runs on its UI
// thread, which a hung presentation program must not freeze. (A mailslot write never waits,
// so this is this backend's own rule.)
TEST(SlotQueue, WriterToOwnerThatStopsReadingGivesUp) {
  IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 20);
  ASSERT_NE(owner, nullptr);
  auto opening = OpenWhileReading(ipc::SystemSlots(), kName, *owner);
  ASSERT_NE(opening, nullptr);
  const std::string message(100, 'q');
  bool refused = false;
  for (int i = 0; i < 1'000'000 && !refused; ++i) {
    refused = !opening->Write(message.data(), message.size());
  }
  EXPECT_TRUE(refused);
  // What did get in is still there, oldest first.
  std::vector<char> buffer(ipc::kSlotMaxMessage);
  std::size_t length = 0;
  ASSERT_EQ(owner->Read(buffer.data(), buffer.size(), length),
            ipc::SlotOwner::ReadResult::kMessage);
  EXPECT_EQ(std::string(buffer.data(), length), message);
}

// An owner in a child process whose descriptor limit leaves room for only a few writers;
// each message it reads goes to the parent through a pipe, one line each.
class StarvedOwner {
 public:
  static constexpr int kRoomForWriters = 4;

  StarvedOwner() {
    int lines[2];
    if (::pipe(lines) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(lines[0]);
      Run(lines[1]);
    }
    ::close(lines[1]);
    lines_ = lines[0];
  }
  ~StarvedOwner() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (lines_ >= 0) ::close(lines_);
  }
  StarvedOwner(const StarvedOwner&) = delete;
  StarvedOwner& operator=(const StarvedOwner&) = delete;

  // The next line the owner sent, or "" after 10 s.
  std::string NextLine() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd entry{lines_, POLLIN, 0};
      if (::poll(&entry, 1, 10000) <= 0 || ::read(lines_, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line.push_back(c);
    }
  }

 private:
  [[noreturn]] static void Run(int lines) {
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    // New descriptors take the lowest free numbers: fill the gaps below the highest first.
    int fd = -1;
    while ((fd = ::open("/dev/null", O_RDONLY)) >= 0 && fd <= highest) {
    }
    if (fd >= 0) ::close(fd);
    // The owner's own four descriptors (lock, listener, epoll, wake-up), then the writers.
    const rlimit limit{static_cast<rlim_t>(highest + 1 + 4 + kRoomForWriters),
                       static_cast<rlim_t>(highest + 1 + 4 + kRoomForWriters)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever);
    if (owner) {
      std::vector<char> buffer(ipc::kSlotMaxMessage);
      std::size_t length = 0;
      while (owner->Read(buffer.data(), buffer.size(), length) !=
             ipc::SlotOwner::ReadResult::kClosed) {
        std::string line(buffer.data(), length);
        line.push_back('\n');
        if (::write(lines, line.data(), line.size()) < 0) break;
      }
    }
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int lines_ = -1;
};

// An owner that cannot accept for lack of descriptors rests instead of trying again and
// again, and takes waiting writers again by itself once one of its connections has closed.
TEST(SlotOwnerDescriptors, OwnerOutOfDescriptorsAcceptsAgainOnceSomeAreFree) {
  IsolatedUserDirs dirs;
  StarvedOwner owner;
  ASSERT_TRUE(Eventually([] { return ipc::SystemSlots().Open(kName) != nullptr; }));

  // Twice as many writers as there is room for, at once: the rest are not greeted.
  std::vector<std::future<std::unique_ptr<ipc::SlotOpening>>> attempts;
  for (int i = 0; i < 2 * StarvedOwner::kRoomForWriters; ++i) {
    attempts.push_back(
        std::async(std::launch::async, [] { return ipc::SystemSlots().Open(kName); }));
  }
  std::vector<std::unique_ptr<ipc::SlotOpening>> greeted;
  for (auto& attempt : attempts) {
    if (auto opening = attempt.get()) greeted.push_back(std::move(opening));
  }
  ASSERT_LT(greeted.size(), attempts.size()) << "the owner never ran out of descriptors";
  ASSERT_FALSE(greeted.empty());

  greeted.pop_back();  // one connection closes: its descriptor is free again
  std::unique_ptr<ipc::SlotOpening> after;
  ASSERT_TRUE(Eventually([&] { return (after = ipc::SystemSlots().Open(kName)) != nullptr; }));
  EXPECT_TRUE(after->Write("after", 5));
  EXPECT_EQ(owner.NextLine(), "after");
}

std::vector<std::string> ReadAll(ipc::SlotOwner& owner) {
  std::vector<std::string> messages;
  std::vector<char> buffer(ipc::kSlotMaxMessage);
  std::size_t length = 0;
  while (owner.Read(buffer.data(), buffer.size(), length) == ipc::SlotOwner::ReadResult::kMessage) {
    messages.emplace_back(buffer.data(), length);
  }
  return messages;
}

// A full queue is not an outdated opening: the writer drops the message and keeps its
// opening, which still holds what the owner has not read, so nothing written later can
// overtake it.
TEST(SlotQueue, FullQueueDropsTheMessageAndKeepsTheOpening) {
  IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 20);
  ASSERT_NE(owner, nullptr);
  CountingSlots slots;
  ipc::WaitCancel no_waiting;
  ipc::SlotWriter writer(kName, slots, &no_waiting);
  {
    // Opened while the owner reads (it greets new writers only then).
    std::vector<std::string> first;
    std::thread read_first([&] {
      std::vector<char> buffer(ipc::kSlotMaxMessage);
      std::size_t length = 0;
      for (int i = 0; i < 500 && first.empty(); ++i) {
        if (owner->Read(buffer.data(), buffer.size(), length) ==
            ipc::SlotOwner::ReadResult::kMessage) {
          first.emplace_back(buffer.data(), length);
        }
      }
    });
    writer.WriteText("0");
    read_first.join();
    ASSERT_EQ(first, std::vector<std::string>{"0"});
  }
  no_waiting.Set();  // a full queue now refuses at once instead of after a second
  int placed = 0;
  for (int i = 1; i < 1'000'000; ++i) {
    writer.WriteText(std::to_string(i));
    if (!writer.LastWritePlaced()) break;
    placed = i;
  }
  ASSERT_GT(placed, 0);
  for (int i = 0; i < 10; ++i) writer.WriteText("dropped");
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_EQ(slots.opens, 1);

  std::vector<std::string> expected;
  for (int i = 1; i <= placed; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(ReadAll(*owner), expected);
  writer.WriteText("after");
  EXPECT_EQ(ReadAll(*owner), std::vector<std::string>{"after"});
  EXPECT_EQ(slots.opens, 1);
}

// A stop request ends the writer's wait for room at once. Forty writes into a full queue
// would take forty seconds without it; the guard is ten.
TEST(SlotQueue, CancelEndsTheWaitForRoomAtOnce) {
  IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 20);
  ASSERT_NE(owner, nullptr);
  ipc::WaitCancel cancel;
  std::unique_ptr<ipc::SlotOpening> opening;
  {
    // Opened while the owner reads (it greets new writers only then).
    auto opened =
        std::async(std::launch::async, [&] { return ipc::SystemSlots().Open(kName, &cancel); });
    std::vector<char> buffer(ipc::kSlotMaxMessage);
    std::size_t length = 0;
    for (int i = 0;
         i < 100 && opened.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) {
      owner->Read(buffer.data(), buffer.size(), length);
    }
    opening = opened.get();
  }
  ASSERT_NE(opening, nullptr);
  // Each opening has a queue of its own at the owner: fill this one.
  const std::string message(100, 'q');
  while (opening->Place(message.data(), message.size()) == ipc::SlotOpening::Placed::kYes) {
  }
  auto writes = std::async(std::launch::async, [&] {
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
      if (opening->Place(message.data(), message.size()) == ipc::SlotOpening::Placed::kNoRoom) {
        ++refused;
      }
    }
    return refused;
  });
  cancel.Set();
  ASSERT_EQ(writes.wait_for(kPatience), std::future_status::ready) << "the wait was not cancelled";
  EXPECT_EQ(writes.get(), 40);
  EXPECT_TRUE(cancel.IsSet());
}

TEST(SlotFolder, IsMadePrivateInTheRuntimeFolder) {
  IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 0);
  ASSERT_NE(owner, nullptr);
  const fs::path folder = dirs.runtime_dir() / "qvremote-slots";
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "quelvane%5Cmessages")));
  owner.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "quelvane%5Cmessages")));
}

TEST(SlotFolder, ForeignOrLinkedFolderIsRefused) {
  IsolatedUserDirs dirs;
  const fs::path folder = dirs.runtime_dir() / "qvremote-slots";
  const fs::path elsewhere = dirs.runtime_dir() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_EQ(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 0), nullptr);
  EXPECT_EQ(ipc::SystemSlots().Open(kName), nullptr);
  EXPECT_TRUE(fs::is_empty(elsewhere));

  fs::remove(folder);
  fs::create_directory(folder);
  if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
  ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
  EXPECT_EQ(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 0), nullptr);
  EXPECT_EQ(ipc::SystemSlots().Open(kName), nullptr);
}

TEST(SlotFolder, NameTooLongForASocketAddressFailsCleanly) {
  IsolatedUserDirs dirs;
  const std::u16string name(200, u'n');
  EXPECT_EQ(ipc::SystemSlots().Create(name, ipc::kSlotMaxMessage, 0), nullptr);
  EXPECT_EQ(ipc::SystemSlots().Open(name), nullptr);
  EXPECT_EQ(ipc::SystemSlots().Create(u"", ipc::kSlotMaxMessage, 0), nullptr);
}

// An owner that dies without closing leaves its socket and lock files; they must not keep a
// new owner from the name.
TEST(SlotOwnerCrash, LeftoversOfAKilledOwnerDoNotBlockANewOwner) {
  IsolatedUserDirs dirs;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever);
    const char answer = owner ? 'y' : 'n';
    [[maybe_unused]] const ssize_t ignored = ::write(ready[1], &answer, 1);
    while (true) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, 0), nullptr);  // alive
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  const fs::path folder = dirs.runtime_dir() / "qvremote-slots";
  EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "quelvane%5Cmessages")));
  EXPECT_EQ(ipc::SystemSlots().Open(kName), nullptr);  // a dead socket is no owner

  auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever);
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);
  auto opening = ipc::SystemSlots().Open(kName);
  ASSERT_NE(opening, nullptr);
  EXPECT_TRUE(opening->Write("after", 5));
  EXPECT_EQ(reader.WaitFor(1), std::vector<std::string>{"after"});
}

// A writer that speaks the documented format without our code: it must get the hello, and
// records that are not well-formed messages must never be delivered.
TEST(SlotEndpointFormat, ForeignWriterGetsTheHelloAndBadRecordsAreDropped) {
  IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kName, 300, ipc::kWaitForever);
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);

  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (dirs.runtime_dir() / "qvremote-slots" / "quelvane%5Cmessages").string();
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  char hello[16];
  ASSERT_EQ(::recv(fd, hello, sizeof hello, 0), 8);
  EXPECT_EQ(std::string(hello, 8), std::string("QVS1\x2C\x01\x00\x00", 8));  // 300

  const std::string too_long = "\x01" + std::string(301, 'L');
  const std::string wrong_kind = "\x02wrong";
  const std::string exact = "\x01" + std::string(300, 'E');
  const std::string empty = "\x01";
  for (const std::string& record : {too_long, wrong_kind, exact, empty}) {
    ASSERT_EQ(::send(fd, record.data(), record.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(record.size()));
  }
  ::close(fd);
  EXPECT_EQ(reader.WaitFor(2), (std::vector<std::string>{std::string(300, 'E'), ""}));
}

TEST(SlotOwnership, ProblemNamesTheOwnerOrTheFolderThatStandsInTheWay) {
  IsolatedUserDirs dirs;
  {
    auto owner = ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever), nullptr);
    EXPECT_EQ(ipc::OwnershipProblem(kName), "another program owns it (another copy running?)");
  }
  // The look does not hold the name: the owner's successor takes it.
  EXPECT_NE(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever), nullptr);

  const fs::path folder = dirs.runtime_dir() / "qvremote-slots";
  fs::remove_all(folder);
  fs::create_directories(dirs.runtime_dir());
  { std::ofstream(folder) << "a file where the folder belongs"; }
  EXPECT_EQ(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever), nullptr);
  EXPECT_EQ(ipc::OwnershipProblem(kName), folder.string() + " is not a folder");
}

TEST(SlotOwnership, FolderOfAnotherUserIsNamedAsSuch) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  IsolatedUserDirs dirs;
  const fs::path folder = dirs.runtime_dir() / "qvremote-slots";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(ipc::SystemSlots().Create(kName, ipc::kSlotMaxMessage, ipc::kWaitForever), nullptr);
  EXPECT_EQ(ipc::OwnershipProblem(kName), folder.string() + " belongs to another user (uid 65534)");
}

}  // namespace
}  // namespace qvr::test
