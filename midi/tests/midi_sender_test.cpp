// The sender's passes, driven by a hand clock: each case queues events and moves the clock, then
// compares every send with a table of (clock reading, message).

#include <climits>
#include <variant>

#include "MidiFixture.h"

namespace {

struct TQueue {  // Schedule(delay, message)
  std::int32_t Delay;
  std::uint32_t Message;
};
struct TStep {  // one sender iteration at this reading
  std::uint32_t Reading;
};
struct TRunUntil {  // millisecond by millisecond, as an uninterrupted sender
  std::uint32_t Reading;
};
using TOp = std::variant<TQueue, TStep, TRunUntil>;

struct TSenderCase {
  const char* Name;
  std::uint32_t Start;   // clock reading at the sender's first iteration
  std::vector<TOp> Ops;  // after the first iteration
  std::vector<TSent> Expected;
};

const std::uint32_t A = NoteOnMsg(0, 60, 100), B = NoteOnMsg(0, 61, 100), C = NoteOnMsg(0, 62, 100),
                    D = NoteOnMsg(0, 63, 100), E = NoteOnMsg(0, 64, 100), F = NoteOnMsg(1, 65, 100);

const TSenderCase kCases[] = {
    {"DelaysZeroOneAndNegativeGoInTheFirstPassTwoInTheSecond",
     1000,
     {TQueue{2, D}, TQueue{0, A}, TQueue{1, B}, TQueue{-5, C}, TQueue{INT_MIN, E}, TRunUntil{1010}},
     {{1001, A}, {1001, B}, {1001, C}, {1001, E}, {1002, D}}},
    {"EqualDelaysGoInQueueOrder",
     1000,
     {TQueue{5, C}, TQueue{3, A}, TQueue{3, B}, TQueue{3, D}, TQueue{5, E}, TRunUntil{1010}},
     {{1003, A}, {1003, B}, {1003, D}, {1005, C}, {1005, E}}},
    {"ReleaseOfDelay300Goes299PassesAfterTheNoteOn",
     5000,
     {TQueue{0, A}, TQueue{300, B}, TRunUntil{5400}},
     {{5001, A}, {5300, B}}},
    {"AFiveSecondGapRunsOnly1000Passes",
     1000,
     {TQueue{1, A}, TQueue{500, B}, TQueue{1000, C}, TQueue{1001, D}, TQueue{1002, E},
      TQueue{3000, F}, TStep{1001}, TStep{6001}, TRunUntil{9000}},
     // A in pass 1; the gap runs passes 2..1001 at once (B, C, D); E and F come 4 s late.
     {{1001, A}, {6001, B}, {6001, C}, {6001, D}, {6002, E}, {8000, F}}},
    {"APassBurstIsCappedPerIterationNotOverall",
     1000,
     {TQueue{1500, A}, TStep{1001}, TStep{3001}, TStep{3002}, TStep{4001}},
     // 1 pass, then 1000, then 1, then 999 more: pass 1500 falls in the last burst.
     {{4001, A}}},
    {"TheClockWrapsPast32Bits",
     0xFFFFFFF8u,
     {TQueue{3, A}, TQueue{10, B}, TQueue{1000, C}, TStep{0xFFFFFFFBu}, TStep{2}, TStep{991},
      TStep{992}},
     // 0xFFFFFFF8 + 3 = 0xFFFFFFFB; 2 is 10 ms after 0xFFFFFFF8; pass 1000 at 992.
     {{0xFFFFFFFBu, A}, {2, B}, {992, C}}},
    {"ALateIterationSendsEverythingDueAtOnceInPassOrder",
     1000,
     {TQueue{7, A}, TQueue{2, B}, TQueue{5, C}, TStep{1010}},
     {{1010, B}, {1010, C}, {1010, A}}},
    {"EventsQueuedBetweenIterationsCountFromTheNextOne",
     1000,
     {TQueue{10, A}, TStep{1004}, TQueue{0, B}, TQueue{3, C}, TStep{1005}, TStep{1007}, TStep{1008},
      TRunUntil{1020}},
     {{1005, B}, {1007, C}, {1010, A}}},
};

void PrintTo(const TSenderCase& c, std::ostream* out) { *out << c.Name; }

class SenderPasses : public TMidiFixture, public ::testing::WithParamInterface<TSenderCase> {};

TEST_P(SenderPasses, SendTimesMatchTheTable) {
  const TSenderCase& c = GetParam();
  MakeDevice(true, c.Start);
  Start();
  for (const TOp& op : c.Ops) {
    if (const auto* queue = std::get_if<TQueue>(&op)) {
      Device->Schedule(queue->Delay, queue->Message);
    } else if (const auto* step = std::get_if<TStep>(&op)) {
      StepAt(step->Reading);
    } else {
      RunUntil(std::get<TRunUntil>(op).Reading);
    }
  }
  EXPECT_EQ(Sent(), c.Expected);
  EXPECT_EQ(Device->PendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, SenderPasses, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

using Sender = TMidiFixture;

TEST_F(Sender, EventsQueuedBeforeTheFirstIterationAreNotCountedInIt) {
  MakeDevice(true, 2000);
  Device->Schedule(0, A);
  Device->Schedule(2, B);
  StepAt(2005);  // the first iteration: no passes, however late it comes
  EXPECT_TRUE(Sent().empty());
  StepAt(2006);
  StepAt(2007);
  EXPECT_EQ(Sent(), (std::vector<TSent>{{2006, A}, {2007, B}}));
}

TEST_F(Sender, EachPassHandsWhatIsDueToThePortTogether) {
  MakeDevice();
  Start();
  Device->Schedule(0, A);
  Device->Schedule(2, B);
  Device->Schedule(0, C);
  Device->Schedule(2, D);
  Device->Schedule(3, E);
  StepAt(kStart + 1);
  StepAt(kStart + 3);  // passes 2 and 3 in one iteration: still handed over one by one
  Device->SendNow(F);
  EXPECT_EQ(Record->MessageValues(), (std::vector<std::uint32_t>{A, C, B, D, E, F}));
  EXPECT_EQ(Record->HandOvers(), (std::vector<std::size_t>{2, 2, 1, 1}));
}

TEST_F(Sender, WaitsIdleWithAnEmptyQueueAndLosesNoTimingWhenWoken) {
  MakeDevice();
  Start();
  ASSERT_TRUE(Clock->IsIdle());
  const std::uint64_t sleeps = Clock->Sleeps();
  Clock->Set(7000);  // a minute of silence would look the same: no iterations at all
  EXPECT_EQ(Clock->Sleeps(), sleeps);
  Ch(0).PlayNote(60, 127);
  Ch(0).NoteOff(300, 60);
  RunUntil(7400);
  EXPECT_EQ(Sent(),
            (std::vector<TSent>{{7001, NoteOnMsg(0, 60, 127)}, {7300, NoteOnMsg(0, 60, 0)}}));
  EXPECT_TRUE(Clock->IsIdle());
  EXPECT_EQ(Clock->Idles(), 2u);  // once after the first iteration, once after the release
}

TEST_F(Sender, AChordGoesOutAsTheTestTabPlaysIt) {
  MakeDevice(true, 3000);
  Start();
  Device->ResetAllChannels();
  for (std::uint8_t note : {60, 64, 67}) {
    Ch(0).PlayNote(note, 127);
    Ch(0).NoteOff(300, note);
  }
  RunUntil(3400);
  std::vector<TSent> expected;
  for (std::uint8_t ch = 0; ch < 16; ++ch) expected.emplace_back(3001, SoundOffMsg(ch));
  for (std::uint8_t note : {60, 64, 67}) expected.emplace_back(3001, NoteOnMsg(0, note, 127));
  for (std::uint8_t note : {60, 64, 67}) expected.emplace_back(3300, NoteOnMsg(0, note, 0));
  EXPECT_EQ(Sent(), expected);
}

TEST_F(Sender, ResetDropsOnlyItsChannelsEventsAndSoundsOffInTheNextPass) {
  MakeDevice(true, 1000);
  Start();
  Ch(0).NoteOff(300, 60);  // an earlier chord's pending release
  Ch(1).NoteOff(200, 61);
  Ch(0).NoteOff(250, 62);
  Ch(2).NoteOff(100, 63);
  RunUntil(1050);
  ASSERT_TRUE(Sent().empty());
  Ch(0).Reset();
  EXPECT_EQ(Device->PendingCount(), 3u);  // channels 1 and 2, and the All Sound Off
  RunUntil(1400);
  EXPECT_EQ(Sent(),
            (std::vector<TSent>{
                {1051, SoundOffMsg(0)}, {1100, NoteOnMsg(2, 63, 0)}, {1200, NoteOnMsg(1, 61, 0)}}));
}

TEST_F(Sender, ResetAllChannelsDropsAnEarlierChordsReleases) {
  MakeDevice(true, 1000);
  Start();
  Ch(0).PlayNote(60, 127);
  Ch(0).NoteOff(300, 60);
  RunUntil(1100);
  Device->ResetAllChannels();
  Ch(0).PlayNote(62, 127);
  RunUntil(1500);
  std::vector<TSent> expected{{1001, NoteOnMsg(0, 60, 127)}};
  for (std::uint8_t ch = 0; ch < 16; ++ch) expected.emplace_back(1101, SoundOffMsg(ch));
  expected.emplace_back(1101, NoteOnMsg(0, 62, 127));
  EXPECT_EQ(Sent(), expected);
}

TEST_F(Sender, EventsFallingDueWhileClosedAreConsumedAndDropped) {
  MakeDevice(false, 1000);
  Start();
  Ch(0).PlayNote(60, 127);
  Ch(0).NoteOff(300, 60);
  RunUntil(1100);
  EXPECT_EQ(Device->PendingCount(), 1u);
  Device->SendNow(NoteOnMsg(0, 1, 1));  // nothing while closed
  ASSERT_TRUE(Device->Open());
  RunUntil(1400);
  // The note-on fell due while closed and is gone; the release fell due after the open.
  EXPECT_EQ(Sent(), (std::vector<TSent>{{1300, NoteOnMsg(0, 60, 0)}}));
  Device->Close();
  Ch(0).PlayNote(61, 127);
  RunUntil(1500);
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Device->PendingCount(), 0u);
}

TEST_F(Sender, DestroyingTheDeviceSendsNothingPending) {
  MakeDevice(true, 1000);
  Start();
  Ch(0).PlayNote(60, 127);
  Ch(0).NoteOff(300, 60);
  Ch(1).NoteOff(1, 61);
  RunUntil(1001);
  EXPECT_EQ(Device->PendingCount(), 1u);  // the release of note 60
  Device.reset();
  EXPECT_EQ(Sent(),
            (std::vector<TSent>{{1001, NoteOnMsg(0, 60, 127)}, {1001, NoteOnMsg(1, 61, 0)}}));
  EXPECT_EQ(Record->OpenPort(), -1);  // and the port was closed
}

TEST_F(Sender, DestroyingAnIdleOrSleepingDeviceReturns) {
  MakeDevice(true, 1000);  // the sender waits in its first Sleep
  Device.reset();
  MakeDevice(true, 1000);
  Start();  // now idle
  Device.reset();
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
