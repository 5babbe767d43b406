// Packing of short messages and what the channel operations queue.

#include "MidiFixture.h"
#include "MidiWire.h"

namespace {

// One row of the packing table: the arguments given to MakeShortMessage and the bytes its result
// must hold.
struct TPackCase {
  std::uint8_t Channel, Status, Data1, Data2;
  std::vector<std::uint8_t> Bytes;  // the four bytes of the packed value, lowest first
};

// The channel is added to the status to make the lowest byte, as 0xB0 + 3 = 0xB3, then come the
// two data bytes and a top byte of 0. A data byte above 127 becomes 0; masking would have turned
// 130 into 2 and 200 into 72.
const TPackCase kPackCases[] = {
    {0, kNoteOnStatus, 60, 127, {0x90, 0x3C, 0x7F, 0x00}},
    {3, kControlChangeStatus, kAllSoundOff, 0, {0xB3, 0x78, 0x00, 0x00}},
    {0, kProgramChangeStatus, 5, 0, {0xC0, 0x05, 0x00, 0x00}},
    {0, kNoteOnStatus, 60, 0, {0x90, 0x3C, 0x00, 0x00}},  // NoteOff of note 60
    {15, kNoteOnStatus, 127, 127, {0x9F, 0x7F, 0x7F, 0x00}},
    {0, kNoteOnStatus, 130, 200, {0x90, 0x00, 0x00, 0x00}},  // replaced by 0, not masked
    {2, kNoteOnStatus, 128, 255, {0x92, 0x00, 0x00, 0x00}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TPackCase. The int casts make the bytes print as numbers rather than characters.
void PrintTo(const TPackCase& c, std::ostream* out) {
  *out << "channel " << int(c.Channel) << " status " << int(c.Status) << " data " << int(c.Data1)
       << " " << int(c.Data2);
}

class Packing : public ::testing::TestWithParam<TPackCase> {};

TEST_P(Packing, GivesTheFourBytes) {
  const TPackCase& c = GetParam();
  const std::uint32_t packed =
      TMidiChannel::MakeShortMessage(c.Channel, c.Status, c.Data1, c.Data2);
  std::vector<std::uint8_t> bytes;
  // Shifting instead of reading memory gives the lowest byte first on a host of either byte order.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
  EXPECT_EQ(bytes, c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(Examples, Packing, ::testing::ValuesIn(kPackCases));

// An OR would leave 0x90 unchanged, because the bit of 16 is already set in it.
TEST(PackingSum, TheChannelIsAddedIntoTheStatusByteNotOred) {
  // A channel number above 15 carries into the status nibble: 9 * 16 + 16 = 0xA0.
  EXPECT_EQ(TMidiChannel::MakeShortMessage(16, kNoteOnStatus, 1, 2), 0x0201A0u);
}

TEST(WireForm, ThreeBytesForMostStatusesTwoForProgramAndChannelPressure) {
  EXPECT_EQ(ShortMessageBytes(0x007F3C90u), (std::vector<std::uint8_t>{0x90, 0x3C, 0x7F}));
  EXPECT_EQ(ShortMessageBytes(0x000078B3u), (std::vector<std::uint8_t>{0xB3, 0x78, 0x00}));
  // The zero above the program number is padding in the packed value and must not reach the wire
  // as a second data byte.
  EXPECT_EQ(ShortMessageBytes(0x000005C0u), (std::vector<std::uint8_t>{0xC0, 0x05}));
  EXPECT_EQ(ShortMessageBytes(0x000040D1u), (std::vector<std::uint8_t>{0xD1, 0x40}));
  EXPECT_EQ(ShortMessageBytes(0x00402080u), (std::vector<std::uint8_t>{0x80, 0x20, 0x40}));
  EXPECT_EQ(ShortMessageBytes(0x004000E0u), (std::vector<std::uint8_t>{0xE0, 0x00, 0x40}));
  EXPECT_EQ(ShortMessageBytes(0x00007FA0u).size(), 3u);
  EXPECT_TRUE(ShortMessageBytes(0x000000F8u).empty());  // not a channel message
}

using Channel = TMidiFixture;

TEST_F(Channel, Velocity255SendsTheLastVelocityAndKeepsIt) {
  MakeDevice();
  Start();
  Ch(0).NoteOn(0, 60, 255);  // fresh channel: 127
  Ch(0).NoteOn(0, 61, 90);
  Ch(0).NoteOn(0, 62, 255);  // 90 again
  Ch(1).NoteOn(0, 63, 255);  // another fresh channel
  RunUntil(1005);
  EXPECT_EQ(Record->MessageValues(),
            (std::vector<std::uint32_t>{NoteOnMsg(0, 60, 127), NoteOnMsg(0, 61, 90),
                                        NoteOnMsg(0, 62, 90), NoteOnMsg(1, 63, 127)}));
  // Channel 1 falling back to 127 above, not 90, shows that each of the two channels remembers its
  // own velocity.
  EXPECT_EQ(Ch(0).Velocity(), 90);
}

TEST_F(Channel, Velocity200IsSentAs0AndKeptSo255AgainSends0) {
  MakeDevice();
  Start();
  Ch(0).NoteOn(0, 60, 200);
  // The channel keeps the raw 200; it turns into 0 only in the packed message, so the 255 below
  // repeats 200 and again sends 0.
  EXPECT_EQ(Ch(0).Velocity(), 200);
  Ch(0).NoteOn(0, 61, 255);
  EXPECT_EQ(Ch(0).Velocity(), 200);
  Ch(0).PlayNote(62, 128);
  RunUntil(1005);
  EXPECT_EQ(
      Record->MessageValues(),
      (std::vector<std::uint32_t>{NoteOnMsg(0, 60, 0), NoteOnMsg(0, 61, 0), NoteOnMsg(0, 62, 0)}));
}

TEST_F(Channel, NoteAndProgram128AreSentAs0) {
  MakeDevice();
  Start();
  Ch(5).PlayNote(128, 100);
  Ch(5).NoteOff(0, 200);
  Ch(5).ProgramChange(128);
  Ch(5).ProgramChange(5);
  RunUntil(1005);
  // Read from the lowest byte, 0x00640095 is status 0x95, note 0 and velocity 100 (0x64). The
  // release is the same note-on with velocity 0.
  EXPECT_EQ(Record->MessageValues(),
            (std::vector<std::uint32_t>{0x00640095u, 0x00000095u, 0x000000C5u, 0x000005C5u}));
}

TEST_F(Channel, EveryOperationQueuesWithItsDelay) {
  MakeDevice();
  Start();
  Ch(3).NoteOn(4, 70, 80);
  Ch(3).NoteOff(2, 70);
  Ch(3).ProgramChange(19);
  Ch(3).PlayNote(71, 81);
  // The hand clock has not moved since Start, so all four events are still queued.
  EXPECT_EQ(Device->PendingCount(), 4u);
  RunUntil(1010);
  // Calls without a delay go out in the first pass, in the order queued; delays 2 and 4 follow at
  // 1002 and 1004, although they were queued earlier.
  EXPECT_EQ(Sent(), (std::vector<TSent>{{1001, 0x000013C3u},
                                        {1001, NoteOnMsg(3, 71, 81)},
                                        {1002, NoteOnMsg(3, 70, 0)},
                                        {1004, NoteOnMsg(3, 70, 80)}}));
}

TEST_F(Channel, ChannelsAreNumberedInOrder) {
  MakeDevice();
  for (std::int32_t i = 0; i < 16; ++i) EXPECT_EQ(Ch(i).Number(), i);
  EXPECT_EQ(Device->ChannelCount(), 16);
}

}  // namespace
