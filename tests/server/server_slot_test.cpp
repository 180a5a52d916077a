// The server's writer against a real slot owner, as Quelvane holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "ipc/slot_channel.h"
#include "relay/protocol.h"
#include "server/server_core.h"
#include "tests/server/server_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wine.h"

namespace qvr::server {
namespace {

std::string ReadOne(ipc::SlotOwner& owner) {
  std::string buffer(ipc::kSlotMaxMessage, '\0');
  std::size_t length = 0;
  const auto result = owner.Read(buffer.data(), buffer.size(), length);
  EXPECT_EQ(result, ipc::SlotOwner::ReadResult::kMessage);
  buffer.resize(result == ipc::SlotOwner::ReadResult::kMessage ? length : 0);
  return buffer;
}

TEST(ServerSlot, RelayedMessagesAndCommandsReachTheOwnerByteForByte) {
  QVR_SKIP_UNDER_WINE(qvr::test::kWineZeroByteMessages);
  qvr::test::IsolatedUserDirs dirs;
  auto owner = ipc::SystemSlots().Create(kMessagesSlot, ipc::kSlotMaxMessage, 10000);
  ASSERT_NE(owner, nullptr);
  test::UiThread ui;
  auto core = test::ListeningCore(ui);

  test::TestClient client(core->ListeningPort());
  const std::string high_bytes = std::string(
                                     "Gr\xFC\xDF"
                                     "e \x80\x81\xFF ") +
                                 '\0' + "end";
  client.Send(high_bytes +
              "\x0C"
              "\x0C");
  EXPECT_EQ(ReadOne(*owner), high_bytes);
  EXPECT_EQ(ReadOne(*owner), "");

  EXPECT_THROW(ui.Call([&] { core->SendCommand(u"Set Page", u"1", u""); }), std::runtime_error);
  ui.Call([&] { core->SendCommand(u"SetPage", u"\u00FCber", u""); });
  EXPECT_EQ(ReadOne(*owner),
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
            "<QuelvaneIPC><Remote><SetPage Param1=\"\xFC"
            "ber\" Param2=\"\"/></Remote>"
            "</QuelvaneIPC>\n");
  ui.Call([&] { core.reset(); });
}

TEST(ServerSlot, StartsWithoutAnOwnerAndDeliversOnceOneExists) {
  qvr::test::IsolatedUserDirs dirs;
  test::UiThread ui;
  auto core = test::ListeningCore(ui);
  test::TestClient client(core->ListeningPort());
  client.Send("nobody listens\x0C");
  ASSERT_TRUE(test::Eventually(
      [&] { return ui.Call([&] { return core->MemoText(); }) == u"nobody listens"; }));
  auto owner = ipc::SystemSlots().Create(kMessagesSlot, ipc::kSlotMaxMessage, 10000);
  ASSERT_NE(owner, nullptr);
  client.Send("now someone does\x0C");
  EXPECT_EQ(ReadOne(*owner), "now someone does");
  ui.Call([&] { core.reset(); });
}

// A presentation program that has stopped reading (its queue full) while one read's worth of
// form feeds, 32768 messages, waits in a hand-off: a stop request from another thread, as a
// signal brings it, ends the server at once instead of after a second per message.
TEST(ServerStall, StopEndsWhileTheOwnerHasStoppedReadingAndARunOfMessagesWaits) {
  QVR_SKIP_UNDER_WINE(qvr::test::kWineZeroByteMessages);  // a run of form feeds
  qvr::test::IsolatedUserDirs dirs;
  test::SlotOwnerReader reader(kMessagesSlot);
  test::UiThread ui;
  auto core = test::ListeningCore(ui);
  test::TestClient client(core->ListeningPort());
  client.ReadExactly(relay::kGreeting.size());
  client.Send("first\x0C");
  ASSERT_TRUE(reader.WaitForCount(1));
  reader.Pause();
  client.Send(std::string(relay::kMaxRead, '\x0C'));
  client.Send("second\x0C");
  // Meanwhile the server fills the owner's queue and waits for room.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  auto stopped = std::async(std::launch::async, [&] {
    core->RequestStop();
    ui.Call([&] { core.reset(); });
  });
  ASSERT_EQ(stopped.wait_for(test::kPatience), std::future_status::ready) << "stop is stuck";
  stopped.get();
  EXPECT_EQ(client.ReadUntilClosed(), "");

  // What had been placed is still there, in order; the rest of the run was dropped.
  reader.Resume();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto got = reader.Messages();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "first");
  EXPECT_LT(got.size(), relay::kMaxRead + 1);
  for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], "") << i;
}

// Messages numbered per connection; the owner stops reading for longer than the writer
// waits for room, in the middle of the burst. Some may be dropped; none may overtake another.
TEST(ServerStall, OrderHoldsWhileTheOwnerStallsMidBurst) {
  qvr::test::IsolatedUserDirs dirs;
  test::SlotOwnerReader reader(kMessagesSlot);
  test::UiThread ui;
  auto core = test::ListeningCore(ui);
  constexpr int kEach = 2000;
  const std::vector<std::string> names = {"a", "b"};
  std::vector<std::unique_ptr<test::TestClient>> clients;
  for (std::size_t c = 0; c < names.size(); ++c) {
    clients.push_back(std::make_unique<test::TestClient>(core->ListeningPort()));
    clients.back()->ReadExactly(relay::kGreeting.size());
  }
  const auto send_range = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      for (std::size_t c = 0; c < names.size(); ++c) {
        clients[c]->Send(names[c] + std::to_string(i) + "\x0C");
      }
    }
  };
  send_range(0, kEach / 2);
  reader.Pause();
  send_range(kEach / 2, kEach);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  // Back at work, at its own pace: what waited in its queue takes a while to read.
  reader.SetWorkPerMessage(std::chrono::microseconds(500));
  reader.Resume();
  for (std::size_t c = 0; c < names.size(); ++c) clients[c]->Send(names[c] + "end\x0C");
  ASSERT_TRUE(test::Eventually([&] {
    const auto got = reader.Messages();
    return std::count(got.begin(), got.end(), "aend") == 1 &&
           std::count(got.begin(), got.end(), "bend") == 1;
  }));

  std::vector<int> last(names.size(), -1);
  std::size_t arrived = 0;
  for (const auto& message : reader.Messages()) {
    const std::size_t c = message[0] == 'a' ? 0 : 1;
    const std::string rest = message.substr(1);
    const int number = rest == "end" ? kEach : std::stoi(rest);
    EXPECT_GT(number, last[c]) << message << " after " << names[c] << last[c];
    last[c] = number;
    ++arrived;
  }
  EXPECT_EQ(last, std::vector<int>(names.size(), kEach));
  EXPECT_GT(arrived, std::size_t{kEach});  // the stall cost a few messages at most
  ui.Call([&] { core.reset(); });
}

// Form feeds by the read: each read is a run of thousands of empty messages. They all
// arrive, in order, and another connection's message gets through meanwhile.
TEST(ServerFlood, FormFeedRunsArriveWholeAndInOrderBesideAnotherConnection) {
  QVR_SKIP_UNDER_WINE(qvr::test::kWineZeroByteMessages);  // a run of form feeds
  qvr::test::IsolatedUserDirs dirs;
  test::SlotOwnerReader reader(kMessagesSlot);
  test::UiThread ui;
  auto core = test::ListeningCore(ui);
  test::TestClient flood(core->ListeningPort());
  test::TestClient other(core->ListeningPort());
  constexpr std::size_t kRuns = 4;
  flood.Send("start\x0C");
  for (std::size_t i = 0; i < kRuns; ++i) {
    flood.Send(std::string(relay::kMaxRead, '\x0C'));
    if (i == 0) other.Send("other\x0C");
  }
  flood.Send("end\x0C");
  const std::size_t expected = kRuns * relay::kMaxRead + 3;
  ASSERT_TRUE(reader.WaitForCount(expected)) << reader.Count();
  const auto got = reader.Messages();
  EXPECT_EQ(got.size(), expected);
  EXPECT_EQ(std::count(got.begin(), got.end(), "other"), 1);
  std::vector<std::string> from_flood;
  for (const auto& message : got) {
    if (message != "other") from_flood.push_back(message);
  }
  ASSERT_EQ(from_flood.size(), expected - 1);
  EXPECT_EQ(from_flood.front(), "start");
  EXPECT_EQ(from_flood.back(), "end");
  EXPECT_EQ(std::count(from_flood.begin(), from_flood.end(), ""), kRuns * relay::kMaxRead);
  ui.Call([&] { core.reset(); });
}

}  // namespace
}  // namespace qvr::server
