/*
 * Tests FrameCutter, which cuts a byte stream into messages, each ended by one FF terminator byte.
 * Feed appends each complete message and keeps the unterminated tail, whose length pending()
 * reports. Cut instead lends the complete part as views, which FrameWalk iterates. A message
 * longer than kMaxMessage puts the cutter into an overflow state that refuses all later input.
 */
#include "relay/frame_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvr::relay {
namespace {

using Messages = std::vector<std::string>;

struct CutCase {
  const char* name;
  std::vector<std::string> reads;
  Messages expected;
  // Bytes read but not yet terminated after the last read, e.g. 6 for "abc" then "def".
  std::size_t pending_after;
};

// The one-byte terminator, as a string to concatenate.
const std::string FF(1, '\x0C');

class FrameCutterTable : public ::testing::TestWithParam<CutCase> {};

TEST_P(FrameCutterTable, CutsEveryTerminator) {
  const CutCase& c = GetParam();
  FrameCutter cutter;
  Messages out;
  for (const std::string& read : c.reads) {
    // Every read in the table must be accepted.
    ASSERT_EQ(cutter.Feed(read, out), FrameCutter::Status::kOk);
  }
  EXPECT_EQ(out, c.expected);
  EXPECT_EQ(cutter.pending(), c.pending_after);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FrameCutterTable,
    ::testing::Values(CutCase{"OneFrame", {"abc" + FF}, {"abc"}, 0},
                      CutCase{"TwoFramesOneRead", {"A" + FF + "B" + FF}, {"A", "B"}, 0},
                      CutCase{"FrameSplitAcrossReads", {"A" + FF + "B", "C" + FF}, {"A", "BC"}, 0},
                      CutCase{"FramesInSeparateReads", {"A" + FF, "B" + FF}, {"A", "B"}, 0},
                      CutCase{"ByteByByte", {"a", "b", "c", FF}, {"abc"}, 0},
                      CutCase{"LoneTerminatorIsEmptyMessage", {FF}, {""}, 0},
                      CutCase{"TwoEmptyMessages", {FF + FF}, {"", ""}, 0},
                      CutCase{"NoTerminatorRelaysNothing", {"abc", "def"}, {}, 6},
                      CutCase{"QuitThenMore", {"quit" + FF + "x" + FF}, {"quit", "x"}, 0},
                      CutCase{"TrailingPartWaits", {"A" + FF + "BC"}, {"A"}, 2},
                      CutCase{"EmptyReadChangesNothing", {"", "A", "", FF}, {"A"}, 0},
                      CutCase{"HighAndZeroBytes",
                              {std::string("\x00\xFC\xDF", 3) + FF},
                              {std::string("\x00\xFC\xDF", 3)},
                              0}),
    [](const auto& info) { return info.param.name; });

// The same stream cut in reads of 1, 10 and all bytes yields the same messages.
TEST(FrameCutter, ChunkingDoesNotMatter) {
  std::string stream;
  Messages expected;
  for (int i = 0; i < 50; ++i) {
    // Lengths cycle through 0 to 22, e.g. i = 4 gives 28 % 23 = 5 bytes of 'e', and i = 0 gives an
    // empty message.
    std::string message(static_cast<std::size_t>(i * 7 % 23), static_cast<char>('a' + i % 26));
    expected.push_back(message);
    stream += message + FF;
  }
  for (std::size_t chunk : {std::size_t{1}, std::size_t{10}, stream.size()}) {
    FrameCutter cutter;
    Messages out;
    // substr clamps at the end, so the last chunk may be shorter.
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      ASSERT_EQ(cutter.Feed(std::string_view(stream).substr(at, chunk), out),
                FrameCutter::Status::kOk);
    }
    EXPECT_EQ(out, expected) << "chunk " << chunk;
  }
}

// The bound applies to the message without its terminator. The first read is 40000 bytes, so the
// message spans two reads.
TEST(FrameCutter, MessageOfExactlyTheBoundPasses) {
  FrameCutter cutter;
  Messages out;
  const std::string message(kMaxMessage, 'x');
  ASSERT_EQ(cutter.Feed(message.substr(0, 40000), out), FrameCutter::Status::kOk);
  ASSERT_EQ(cutter.Feed(message.substr(40000) + FF, out), FrameCutter::Status::kOk);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), kMaxMessage);
}

TEST(FrameCutter, OneByteOverTheBoundOverflowsAndDropsEverything) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
  };
  const std::string big(kMaxMessage, 'x');
  for (const Case& c : {Case{"UnterminatedInOneRead", {big + "y"}},
                        Case{"GrowsOverReads", {big.substr(0, 30000), big.substr(30000), "y"}},
                        Case{"EvenWhenTerminated", {big + "y" + FF}}}) {
    FrameCutter cutter;
    Messages out;
    FrameCutter::Status status = FrameCutter::Status::kOk;
    // Only the last status is checked; the earlier reads are accepted.
    for (const std::string& read : c.reads) status = cutter.Feed(read, out);
    EXPECT_EQ(status, FrameCutter::Status::kOverflow) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
    // An overflow drops the pending bytes and the over-long message.
    EXPECT_EQ(cutter.pending(), 0u) << c.name;
    // An overflowed cutter takes nothing more, even a well-formed frame.
    EXPECT_EQ(cutter.Feed("ok" + FF, out), FrameCutter::Status::kOverflow) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(FrameCutter, MessagesBeforeTheOverflowInTheSameReadAreHandedOut) {
  FrameCutter cutter;
  Messages out;
  // Messages completed earlier in the same read as the overflow are still handed out.
  EXPECT_EQ(cutter.Feed("A" + FF + std::string(kMaxMessage + 1, 'x'), out),
            FrameCutter::Status::kOverflow);
  EXPECT_EQ(out, Messages{"A"});
}

Messages Walk(const Frames& frames) {
  Messages out;
  std::string scratch;
  // The same scratch string is passed to every Next, and each result is copied into `out` at once.
  for (FrameWalk walk(frames); !walk.Done();) out.emplace_back(walk.Next(scratch));
  return out;
}

// Cut lends the read itself and the bytes carried from earlier reads: what a read brings is
// held once, however many messages it holds.
TEST(FrameCutter, CutLendsTheReadAndTheCarriedBytesWithoutCopies) {
  FrameCutter cutter;
  Frames frames;
  ASSERT_EQ(cutter.Cut("AB", frames), FrameCutter::Status::kOk);
  // "AB" has no terminator, so nothing is complete and the two bytes are carried.
  EXPECT_TRUE(frames.empty());
  const std::string read = "C" + FF + FF + "D";
  ASSERT_EQ(cutter.Cut(read, frames), FrameCutter::Status::kOk);
  EXPECT_EQ(frames.carried, "AB");
  // The complete part points into the read itself and ends at its last terminator, which leaves
  // "D" pending.
  EXPECT_EQ(frames.complete.data(), read.data());
  EXPECT_EQ(frames.complete, "C" + FF + FF);
  // The carried "AB" joined with "C" gives "ABC"; the two adjacent terminators give the empty
  // message.
  EXPECT_EQ(Walk(frames), (Messages{"ABC", ""}));
  EXPECT_EQ(cutter.pending(), 1u);
  const std::string next = FF;
  ASSERT_EQ(cutter.Cut(next, frames), FrameCutter::Status::kOk);
  EXPECT_EQ(Walk(frames), Messages{"D"});

  FrameCutter overflowing;
  ASSERT_EQ(overflowing.Cut("xy", frames), FrameCutter::Status::kOk);
  const std::string too_long = "z" + FF + std::string(kMaxMessage + 1, 'q');
  // Even when the read overflows, the message before it ("xy" carried plus "z") is still lent.
  EXPECT_EQ(overflowing.Cut(too_long, frames), FrameCutter::Status::kOverflow);
  EXPECT_EQ(Walk(frames), Messages{"xyz"});
}

}  // namespace
}  // namespace qvr::relay
