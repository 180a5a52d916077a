/*
 * Tests ipc::SlotReader, which owns a named slot, reads it on a thread of its own and posts
 * notifications to the current thread's base::Dispatcher. Each notification hands every queued
 * message to the handler given by SetMessageHandler, converted from the code page to UTF-16.
 * ManualDispatcher holds the posted tasks so a test can run them one by one and see what a given
 * notification delivers; the other tests run a base::EventLoop instead. The fixture's SlotWriter
 * sends the messages. The closing MessageQueue test checks when the queue reports that a large
 * burst has drained.
 */
#include "ipc/slot_reader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/event_loop.h"
#include "ipc/slot_writer.h"
#include "tests/ipc/slot_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace qvr::test {
namespace {

// Every reader in these tests uses this name and so does the fixture's writer. A reader must
// therefore free the name when it is destroyed, or the next test could not own it.
constexpr std::u16string_view kName = u"Quelvane\\RemoteSender";

// A dispatcher whose tasks the test runs by hand, one by one, so that it decides when each
// notification is handled.
class ManualDispatcher final : public base::Dispatcher {
 public:
  // Installs itself as the current dispatcher and keeps the previous one for the destructor to
  // restore. Each test declares it before its reader, so the reader is destroyed first and is
  // created while this dispatcher is current.
  ManualDispatcher() : previous_(MakeCurrent(this)) {}
  ~ManualDispatcher() override { MakeCurrent(previous_); }

  // Called from the reader's thread. The lock guards tasks_, and notify_all wakes a test blocked
  // in WaitForTasks.
  void Post(Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }

  // True once `count` tasks have been posted (waits up to 10 s).
  bool WaitForTasks(std::size_t count) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, kPatience, [&] { return tasks_.size() >= count; });
  }

  // Copies the task under the lock but runs it outside the lock, so a task that posts again or a
  // reader posting meanwhile does not deadlock on mutex_. Tasks are never removed, so an index
  // names the same task for the whole test and one task can be run again. at() throws
  // std::out_of_range for an index not yet posted.
  void RunTask(std::size_t index) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      task = tasks_.at(index);
    }
    task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  // Only grows, in posting order.
  std::vector<Task> tasks_;
  base::Dispatcher* previous_;
};

class SlotReaderTest : public ::testing::Test {
 protected:
  // Writes through a fresh writer; true when the message was placed.
  bool Send(std::string_view bytes) {
    // Write returns how many bytes were placed. Comparing that count with the size means the whole
    // message went out.
    return writer_.Write(bytes.data(), static_cast<std::int32_t>(bytes.size())) ==
           static_cast<std::int32_t>(bytes.size());
  }

  static ipc::SlotReader::MessageHandler Collect(std::vector<std::u16string>& into) {
    // The handler keeps a reference to `into`, so that vector must outlive every call the reader
    // makes.
    return [&into](ipc::SlotReader&, const std::u16string& text) { into.push_back(text); };
  }

  IsolatedUserDirs dirs_;
  // Declared after dirs_ and so constructed after it. A writer opens nothing until its first
  // write, so creating it before any reader exists is harmless.
  ipc::SlotWriter writer_{kName};
};

// Two sends lead to two posted tasks. The first task drains both messages and the second finds the
// queue empty.
TEST_F(SlotReaderTest, OneNotificationDeliversEverythingQueued) {
  ManualDispatcher dispatcher;
  ipc::SlotReader reader(kName, false);
  std::vector<std::u16string> received;
  reader.SetMessageHandler(Collect(received));
  // Checked before sending, because a write made while no owner exists is dropped.
  ASSERT_TRUE(reader.OwnsSlot());
  ASSERT_TRUE(Send("first"));
  ASSERT_TRUE(Send("second"));
  ASSERT_TRUE(dispatcher.WaitForTasks(2));

  dispatcher.RunTask(0);
  EXPECT_EQ(received, (std::vector<std::u16string>{u"first", u"second"}));
  dispatcher.RunTask(1);
  EXPECT_EQ(received.size(), 2u);
}

// With no handler set, a notification leaves its message queued. The next notification after a
// handler is set delivers the old message first, in arrival order.
TEST_F(SlotReaderTest, WithoutCallbackTheQueueWaitsForOne) {
  ManualDispatcher dispatcher;
  ipc::SlotReader reader(kName, false);
  ASSERT_TRUE(Send("early"));
  ASSERT_TRUE(dispatcher.WaitForTasks(1));
  dispatcher.RunTask(0);  // nothing to call: the message stays queued

  std::vector<std::u16string> received;
  reader.SetMessageHandler(Collect(received));
  ASSERT_TRUE(Send("late"));
  ASSERT_TRUE(dispatcher.WaitForTasks(2));
  dispatcher.RunTask(1);
  EXPECT_EQ(received, (std::vector<std::u16string>{u"early", u"late"}));
}

// An exception from the handler stops the current run and leaves the process through RunTask. The
// messages not yet handed out stay queued for the next notification.
TEST_F(SlotReaderTest, ThrowingCallbackLeavesTheRestQueued) {
  ManualDispatcher dispatcher;
  ipc::SlotReader reader(kName, false);
  std::vector<std::u16string> received;
  reader.SetMessageHandler([&](ipc::SlotReader&, const std::u16string& text) {
    received.push_back(text);
    if (text == u"boom") throw std::runtime_error("callback failed");
  });
  for (const char* message : {"boom", "two", "three"}) ASSERT_TRUE(Send(message));
  ASSERT_TRUE(dispatcher.WaitForTasks(3));

  EXPECT_THROW(dispatcher.RunTask(0), std::runtime_error);
  EXPECT_EQ(received, std::vector<std::u16string>{u"boom"});
  dispatcher.RunTask(1);
  EXPECT_EQ(received, (std::vector<std::u16string>{u"boom", u"two", u"three"}));
}

// The handler clears itself after its first message. The rest of that run ("gone") is discarded
// rather than kept, so the third notification delivers only "next". Task 1 is never run.
TEST_F(SlotReaderTest, ClearingTheCallbackStopsDeliveryButEmptiesTheRun) {
  ManualDispatcher dispatcher;
  ipc::SlotReader reader(kName, false);
  std::vector<std::u16string> received;
  reader.SetMessageHandler([&](ipc::SlotReader& sender, const std::u16string& text) {
    received.push_back(text);
    sender.SetMessageHandler(nullptr);
  });
  for (const char* message : {"kept", "gone"}) ASSERT_TRUE(Send(message));
  ASSERT_TRUE(dispatcher.WaitForTasks(2));
  dispatcher.RunTask(0);
  reader.SetMessageHandler(Collect(received));
  ASSERT_TRUE(Send("next"));
  ASSERT_TRUE(dispatcher.WaitForTasks(3));
  dispatcher.RunTask(2);
  EXPECT_EQ(received, (std::vector<std::u16string>{u"kept", u"next"}));
}

// The "modal" handler runs a nested loop that handles the notifications for inner1 and inner2
// inside the callback. Each message must start exactly once and in sending order.
TEST_F(SlotReaderTest, NestedLoopInCallbackDeliversEachMessageOnceInOrder) {
  base::EventLoop loop;
  ipc::SlotReader reader(kName, false);
  std::vector<std::u16string> started;
  reader.SetMessageHandler([&](ipc::SlotReader&, const std::u16string& text) {
    started.push_back(text);
    if (text == u"modal") {
      // As a modal dialog does: a loop inside the callback handles later notifications.
      loop.RunUntil([&] { return started.size() >= 3; }, kPatience);
    }
  });
  for (const char* message : {"modal", "inner1", "inner2"}) ASSERT_TRUE(Send(message));
  // Becomes true inside the nested loop; the modal handler then returns and this loop sees the
  // same count.
  ASSERT_TRUE(loop.RunUntil([&] { return started.size() >= 3; }, kPatience));
  ASSERT_TRUE(Send("outer"));
  ASSERT_TRUE(loop.RunUntil([&] { return started.size() >= 4; }, kPatience));
  // Runs any notification still pending, so a duplicate delivery would show up in `started`.
  loop.ProcessPending();
  EXPECT_EQ(started, (std::vector<std::u16string>{u"modal", u"inner1", u"inner2", u"outer"}));
}

// The reader is destroyed while its thread is blocked in a read with no time limit, so destruction
// must end that read.
TEST_F(SlotReaderTest, DestroyingWhileWaitingDropsWhatIsQueued) {
  QVR_SKIP_UNDER_WINE(test::kWineOutdatedOpening);
  ManualDispatcher dispatcher;
  std::vector<std::u16string> received;
  {
    ipc::SlotReader reader(kName, false);
    reader.SetMessageHandler(Collect(received));
    ASSERT_TRUE(Send("never"));
    ASSERT_TRUE(dispatcher.WaitForTasks(1));
  }                       // the reader's thread waits in a read without limit here
  // This task was posted before destruction. Running it afterwards must neither deliver anything
  // nor touch the destroyed reader.
  dispatcher.RunTask(0);  // a notification handled after destruction does nothing
  EXPECT_TRUE(received.empty());
  // The name is free again.
  ipc::SlotReader next(kName, false);
  EXPECT_TRUE(next.OwnsSlot());
}

// The second reader on a taken name does not own the slot and never calls its handler.
TEST_F(SlotReaderTest, SecondReaderOnAnOwnedNameStaysSilent) {
  base::EventLoop loop;
  ipc::SlotReader first(kName, false);
  ipc::SlotReader second(kName, false);
  std::vector<std::u16string> first_got;
  std::vector<std::u16string> second_got;
  first.SetMessageHandler(Collect(first_got));
  second.SetMessageHandler(Collect(second_got));
  EXPECT_TRUE(first.OwnsSlot());
  EXPECT_FALSE(second.OwnsSlot());
  ASSERT_TRUE(Send("for the first"));
  ASSERT_TRUE(loop.RunUntil([&] { return !first_got.empty(); }, kPatience));
  loop.ProcessPending();
  EXPECT_EQ(first_got, std::vector<std::u16string>{u"for the first"});
  EXPECT_TRUE(second_got.empty());
}

// Sends an empty message, an embedded zero byte, high bytes and a message of the maximum size.
// Every message must arrive with each byte converted.
TEST_F(SlotReaderTest, TextIsConvertedFromTheCodePageWithEveryByte) {
  QVR_SKIP_UNDER_WINE(test::kWineZeroByteMessages);
  base::EventLoop loop;
  ipc::SlotReader reader(kName, false);
  std::vector<std::u16string> received;
  reader.SetMessageHandler(Collect(received));
  std::string largest(ipc::kSlotMaxMessage, '\0');
  // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once.
  for (std::size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<char>(i * 7 % 256);
  const std::vector<std::string> sent = {"", std::string("a\0b", 3), "\x80\xE4\xFF", largest};
  for (const std::string& message : sent) ASSERT_TRUE(Send(message));
  ASSERT_TRUE(loop.RunUntil([&] { return received.size() >= sent.size(); }, kPatience));
  ASSERT_EQ(received.size(), sent.size());
  EXPECT_EQ(received[0], u"");
  EXPECT_EQ(received[1], std::u16string(u"a\u0000b", 3));
  EXPECT_EQ(received[2], u"\u20AC\u00E4\u00FF");  // Windows-1252 without a system code page
  EXPECT_EQ(received[3], base::AnsiToUtf16(largest));
  // One UTF-16 unit per byte, so the maximum-size message is not cut short.
  EXPECT_EQ(received[3].size(), ipc::kSlotMaxMessage);
}

// 100,000 messages of 100 bytes each from another thread must all arrive, in order.
TEST_F(SlotReaderTest, BurstArrivesCompleteAndInOrder) {
  constexpr int kCount = 100'000;
  base::EventLoop loop;
  ipc::SlotReader reader(kName, false);
  int next = 0;
  bool in_order = true;
  reader.SetMessageHandler([&](ipc::SlotReader&, const std::u16string& text) {
    const std::string bytes = base::Utf16ToAnsi(text);
    // Each message starts with its index in decimal followed by spaces. std::stoi stops at the
    // first space, so "42" followed by 98 spaces gives 42.
    in_order = in_order && bytes.size() == 100 && std::stoi(bytes) == next;
    ++next;
  });
  std::thread sender([] {
    ipc::SlotWriter writer(kName);
    std::string message(100, ' ');
    for (int i = 0; i < kCount; ++i) {
      const std::string number = std::to_string(i);
      // Index lengths never shrink, so the new digits always cover the old ones: after 9 comes
      // "10" in two places.
      message.replace(0, number.size(), number);
      // The sender stops at the first message not fully placed, which leaves `next` short of
      // kCount.
      if (writer.Write(message.data(), 100) != 100) return;
    }
  });
  // The result is not asserted. A shortfall shows in the EXPECT on `next`, and the join comes
  // after the loop because the sender may still be writing.
  loop.RunUntil([&] { return next >= kCount; }, std::chrono::seconds(120));
  sender.join();
  EXPECT_EQ(next, kCount);
  EXPECT_TRUE(in_order);
}

TEST_F(SlotReaderTest, SuspendedReaderStartsOnRequest) {
  base::EventLoop loop;
  // Passing true suspends the reader. It owns the slot at once, but it needs Start() before
  // messages are delivered.
  ipc::SlotReader reader(kName, true);
  std::vector<std::u16string> received;
  reader.SetMessageHandler(Collect(received));
  EXPECT_TRUE(reader.OwnsSlot());
  reader.Start();
  ASSERT_TRUE(Send("started"));
  ASSERT_TRUE(loop.RunUntil([&] { return !received.empty(); }, kPatience));
  EXPECT_EQ(received, std::vector<std::u16string>{u"started"});
}

TEST_F(SlotReaderTest, NeedsAThreadWithADispatcher) {
  // The reader is constructed on a new thread that has no current dispatcher, and the constructor
  // throws std::logic_error there.
  std::thread bare([] { EXPECT_THROW(ipc::SlotReader(kName, false), std::logic_error); });
  bare.join();
}

}  // namespace
}  // namespace qvr::test

namespace qvr::ipc {
namespace {

// The queue tells when a large burst has been delivered, once, so that its memory can be
// given back; ordinary traffic never asks for that.
TEST(MessageQueueBurst, ALargeBurstIsReportedOnceWhenTheQueueHasEmptied) {
  MessageQueue queue;
  const std::u16string piece(64 * 1024, u'm');  // 128 KiB of text
  // Integer division plus one makes the queued total exceed kBurstGivenBack. If that threshold
  // were 1 MiB, this gives 1048576 / 131072 + 1 = 9 pieces, or 1152 KiB.
  const std::size_t pieces = MessageQueue::kBurstGivenBack / (piece.size() * 2) + 1;

  queue.Push(u"small");
  EXPECT_FALSE(queue.TakeEmptiedBurst());  // not empty
  ASSERT_TRUE(queue.Pop());
  EXPECT_FALSE(queue.TakeEmptiedBurst());  // empty, but no burst

  for (std::size_t i = 0; i < pieces; ++i) queue.Push(piece);
  EXPECT_FALSE(queue.TakeEmptiedBurst());  // still queued
  for (std::size_t i = 0; i < pieces; ++i) ASSERT_EQ(queue.Pop(), piece);
  // Popping an empty queue yields a false value.
  EXPECT_FALSE(queue.Pop());
  // Reported only once the whole burst has drained, and reported just once.
  EXPECT_TRUE(queue.TakeEmptiedBurst());
  EXPECT_FALSE(queue.TakeEmptiedBurst());  // once

  // Many small messages, each delivered before the next: no burst however many there are.
  for (std::size_t i = 0; i < pieces; ++i) {
    queue.Push(piece);
    ASSERT_EQ(queue.Pop(), piece);
    EXPECT_FALSE(queue.TakeEmptiedBurst());
  }
}

}  // namespace
}  // namespace qvr::ipc
