/*
 * Tests ipc::SlotWriter against the system's slots. CountingSlots counts every attempt to open,
 * and OwnerReader collects what an owner receives on a separate thread. The checks cover when the
 * writer opens, retries or reopens, the exact size limit, how empty and refused messages are
 * reported, and that reading always raises.
 */
#include "ipc/slot_writer.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ipc/slot_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace qvr::test {
namespace {

constexpr std::u16string_view kName = u"Quelvane\\Messages";

class SlotWriterTest : public ::testing::Test {
 protected:
  // The owner's reads never time out; the OwnerReader's destructor closes the owner to end them.
  std::unique_ptr<ipc::SlotOwner> CreateOwner(std::uint32_t limit = ipc::kSlotMaxMessage) {
    return ipc::SystemSlots().Create(kName, limit, ipc::kWaitForever);
  }

  IsolatedUserDirs dirs_;
  // Given to each writer, so `opens` counts every attempt the writer makes.
  CountingSlots slots_;
};

TEST_F(SlotWriterTest, OpensNothingUntilTheFirstWrite) {
  {
    ipc::SlotWriter writer(kName, slots_);
    EXPECT_FALSE(writer.IsOpen());
    // The path is kName under the mailslot prefix, even though nothing has been opened yet.
    EXPECT_EQ(writer.SlotPath(), u"\\\\.\\mailslot\\Quelvane\\Messages");
  }
  EXPECT_EQ(slots_.opens, 0);
}

TEST_F(SlotWriterTest, WithoutOwnerTriesTwiceAndDropsTheMessage) {
  ipc::SlotWriter writer(kName, slots_);
  // Without an owner, Write tries to open twice, places nothing and stays closed.
  EXPECT_EQ(writer.Write("lost", 4), 0);
  EXPECT_EQ(slots_.opens, 2);
  EXPECT_FALSE(writer.IsOpen());

  // Once an owner exists, the next write delivers.
  auto owner = CreateOwner();
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);
  EXPECT_EQ(writer.Write("found", 5), 5);
  // The next write tries again: 2 earlier attempts plus 1 makes 3.
  EXPECT_EQ(slots_.opens, 3);
  EXPECT_EQ(reader.WaitFor(1), std::vector<std::string>{"found"});
}

TEST_F(SlotWriterTest, StaysOpenBetweenWrites) {
  auto owner = CreateOwner();
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);
  ipc::SlotWriter writer(kName, slots_);
  EXPECT_EQ(writer.Write("1", 1), 1);
  EXPECT_EQ(writer.Write("22", 2), 2);
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_EQ(slots_.opens, 1);
  EXPECT_EQ(reader.WaitFor(2), (std::vector<std::string>{"1", "22"}));
}

// The writer still holds an opening of the first, destroyed slot. Its write to the new slot fails
// once and it reopens, which makes 2 opens in all.
TEST_F(SlotWriterTest, ReopensOnceWhenTheOwnerRecreatedTheSlot) {
  QVR_SKIP_UNDER_WINE(test::kWineOutdatedOpening);
  ipc::SlotWriter writer(kName, slots_);
  {
    auto first = CreateOwner();
    ASSERT_NE(first, nullptr);
    OwnerReader reader(*first);
    EXPECT_EQ(writer.Write("before", 6), 6);
    EXPECT_EQ(reader.WaitFor(1), std::vector<std::string>{"before"});
  }
  auto second = CreateOwner();
  ASSERT_NE(second, nullptr);
  OwnerReader reader(*second);
  EXPECT_EQ(writer.Write("after", 5), 5);
  EXPECT_EQ(slots_.opens, 2);
  EXPECT_EQ(reader.WaitFor(1), std::vector<std::string>{"after"});
}

TEST_F(SlotWriterTest, LimitIsExactAndLongerMessagesAreDropped) {
  QVR_SKIP_UNDER_WINE(test::kWineSizeLimit);
  auto owner = CreateOwner();
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);
  ipc::SlotWriter writer(kName, slots_);
  const std::string exact(ipc::kSlotMaxMessage, 'e');
  const std::string longer(ipc::kSlotMaxMessage + 1, 'l');
  // A message of exactly kSlotMaxMessage (65535) bytes is accepted.
  EXPECT_EQ(writer.Write(exact.data(), static_cast<std::int32_t>(exact.size())), 65535);
  EXPECT_EQ(writer.Write(longer.data(), static_cast<std::int32_t>(longer.size())), 0);
  // The refused write cost one reopen, and the writer stays usable for "end".
  EXPECT_EQ(slots_.opens, 2);  // the failed write reopened once
  writer.WriteText("end");
  EXPECT_EQ(reader.WaitFor(2), (std::vector<std::string>{exact, "end"}));
}

TEST_F(SlotWriterTest, TellsWhetherAnEmptyMessageWasPlaced) {
  QVR_SKIP_UNDER_WINE(test::kWineSizeLimit);
  ipc::SlotWriter writer(kName, slots_);
  // Write returns 0 both when an empty message is placed and when nothing is placed;
  // LastWritePlaced tells the two apart.
  EXPECT_EQ(writer.Write("", 0), 0);
  EXPECT_FALSE(writer.LastWritePlaced());

  // A limit of 4 bytes, so 5 bytes are refused and 4 pass.
  auto owner = CreateOwner(4);
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);
  EXPECT_EQ(writer.Write("", 0), 0);
  EXPECT_TRUE(writer.LastWritePlaced());
  EXPECT_EQ(writer.Write("12345", 5), 0);
  EXPECT_FALSE(writer.LastWritePlaced());
  EXPECT_EQ(writer.Write("1234", 4), 4);
  EXPECT_TRUE(writer.LastWritePlaced());
  EXPECT_EQ(reader.WaitFor(2), (std::vector<std::string>{"", "1234"}));
}

TEST_F(SlotWriterTest, WritesBytesUnchangedAndEmptyTextAsAnEmptyMessage) {
  QVR_SKIP_UNDER_WINE(test::kWineZeroByteMessages);
  auto owner = CreateOwner();
  ASSERT_NE(owner, nullptr);
  OwnerReader reader(*owner);
  ipc::SlotWriter writer(kName, slots_);
  const std::string bytes("\x00\x80\xFFz\x00", 5);
  writer.WriteText("");
  writer.WriteText(bytes);
  EXPECT_EQ(reader.WaitFor(2), (std::vector<std::string>{"", bytes}));
  // The empty message counts as a write, so no reopen follows it.
  EXPECT_EQ(slots_.opens, 1);
}

TEST_F(SlotWriterTest, NegativeCountWritesNothing) {
  ipc::SlotWriter writer(kName, slots_);
  // A negative count returns 0 before any opening is tried.
  EXPECT_EQ(writer.Write("x", -1), 0);
  EXPECT_EQ(slots_.opens, 0);
}

// Read is not supported. It throws StreamReadError naming the slot path and opens nothing.
TEST_F(SlotWriterTest, ReadRaisesWithTheSlotPath) {
  ipc::SlotWriter writer(kName, slots_);
  char buffer[4];
  try {
    writer.Read(buffer, sizeof buffer);
    FAIL() << "Read returned";
  } catch (const ipc::StreamReadError& error) {
    EXPECT_STREQ(error.what(), "Stream read error: \\\\.\\mailslot\\Quelvane\\Messages");
  }
  EXPECT_EQ(slots_.opens, 0);
}

}  // namespace
}  // namespace qvr::test
