// Device life: the port list, opening and closing, channel limits.

#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "MidiFixture.h"

namespace {

using DeviceLife = TMidiFixture;

TEST_F(DeviceLife, ListsThePortNamesInPortOrderAndStartsClosed) {
  MakeDevice(false);
  EXPECT_EQ(Device->DeviceNames(), (std::vector<std::string>{"ポート A", "ポート B"}));
  EXPECT_FALSE(Device->IsOpen());
  EXPECT_EQ(Record->OpenPort(), -1);
}

TEST_F(DeviceLife, OpensTheChosenIndexAndASecondOpenClosesTheFirst) {
  MakeDevice(false);
  Device->FDeviceID = 1;
  ASSERT_TRUE(Device->Open());
  EXPECT_EQ(Record->OpenPort(), 1);
  Device->FDeviceID = 0;
  ASSERT_TRUE(Device->Open());
  EXPECT_EQ(Record->OpenPort(), 0);
  EXPECT_EQ(Record->Opens(), (std::vector<std::int32_t>{1, 0}));
  Device->Close();
  EXPECT_FALSE(Device->IsOpen());
  EXPECT_EQ(Record->OpenPort(), -1);
  Device->Close();  // closing twice is harmless
}

TEST_F(DeviceLife, AnIndexThatDoesNotExistFailsToOpenAndSaysSo) {
  MakeDevice(true);
  for (std::int32_t id : {2, -1, 1000}) {
    Device->FDeviceID = id;
    EXPECT_FALSE(Device->Open()) << id;
    EXPECT_FALSE(Device->IsOpen()) << id;
    EXPECT_EQ(Record->OpenPort(), -1) << id;
    EXPECT_EQ(Device->OpenError(), "ポート番号 " + std::to_string(id) + " はありません");
  }
  Start();
  Device->Channel(0).PlayNote(60, 100);
  RunUntil(1005);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(DeviceLife, APortThatRefusesToOpenGivesItsReasonUntilAnOpenSucceeds) {
  MakeDevice(false);
  EXPECT_EQ(Device->OpenError(), "");  // nothing tried yet
  Record->RefuseOpen(1, "ケーブルが抜けています");
  Device->FDeviceID = 1;
  EXPECT_FALSE(Device->Open());
  EXPECT_EQ(Device->OpenError(), "ケーブルが抜けています");
  Device->FDeviceID = 0;
  EXPECT_TRUE(Device->Open());
  EXPECT_EQ(Device->OpenError(), "");
}

// A port whose open takes a while: a release falling due meanwhile is dropped at once, so the
// sender never holds the queue lock while it waits for the open, and queueing goes on.
TEST_F(DeviceLife, QueueingNeverWaitsForASlowOpen) {
  Clock = std::make_shared<THandClock>(kStart);
  auto steady = MakeSteadyMidiClock();
  Device = std::make_unique<TMidiDevice>(
      std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"ポート A"}, Record, steady),
      16, Clock);
  Start();
  Ch(0).PlayNote(60, 100);
  Ch(0).NoteOff(2, 60);
  StepAt(kStart + 1);  // the note-on: dropped, closed
  Record->SlowOpen(std::chrono::seconds(3));
  std::thread opening([&] { Device->Open(); });
  while (Record->Opens().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  StepAt(kStart + 2);  // the release falls due during the open: dropped without waiting
  const auto before = std::chrono::steady_clock::now();
  Ch(1).PlayNote(61, 100);  // the queue lock is free
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_FALSE(Device->IsOpen());  // and asking does not wait either
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  EXPECT_EQ(Record->OpenPort(), -1);
  opening.join();
  EXPECT_TRUE(Device->IsOpen());
  StepAt(kStart + 3);
  EXPECT_EQ(Sent().size(), 1u);  // only what fell due after the open
}

TEST_F(DeviceLife, SendNowGoesOutAtOnceOnlyWhileOpen) {
  MakeDevice(false);
  Device->SendNow(NoteOnMsg(0, 60, 1));
  ASSERT_TRUE(Device->Open());
  Clock->Set(1234);
  Device->SendNow(NoteOnMsg(0, 61, 1));
  EXPECT_EQ(Sent(), (std::vector<TSent>{{1234, NoteOnMsg(0, 61, 1)}}));
}

TEST(DeviceLimits, ChannelCountMustBe0To16AndChannelIndicesAreChecked) {
  auto record = std::make_shared<TMidiRecord>();
  auto port = [&] {
    return std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{}, record);
  };
  EXPECT_THROW(TMidiDevice(port(), 17), std::invalid_argument);
  EXPECT_THROW(TMidiDevice(port(), -1), std::invalid_argument);
  EXPECT_THROW(TMidiDevice(nullptr, 16), std::invalid_argument);
  TMidiDevice none(port(), 0);
  EXPECT_EQ(none.ChannelCount(), 0);
  EXPECT_TRUE(none.DeviceNames().empty());
  EXPECT_FALSE(none.Open());  // no ports: nothing to open
  none.ResetAllChannels();    // no channels: nothing queued
  EXPECT_EQ(none.PendingCount(), 0u);
  TMidiDevice full(port(), 16);
  EXPECT_THROW(full.Channel(16), std::out_of_range);
  EXPECT_THROW(full.Channel(-1), std::out_of_range);
  EXPECT_EQ(full.Channel(15).Number(), 15);
}

// The real clock and a sender that iterates, waits idle and wakes while the test thread keeps
// queueing: every event goes out exactly once and the send times never go back.
TEST(RealClockSender, EveryEventQueuedWhileItRunsGoesOutOnce) {
  auto record = std::make_shared<TMidiRecord>();
  TMidiDevice device(
      std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"port"}, record), 16);
  ASSERT_TRUE(device.Open());
  std::mt19937 random(1);
  std::set<std::uint32_t> queued;
  for (int i = 0; i < 2000; ++i) {
    const auto channel = static_cast<std::uint8_t>(i % 16);
    const auto note = static_cast<std::uint8_t>(i % 128);
    const auto velocity = static_cast<std::uint8_t>(1 + i / 128);
    device.Channel(channel).NoteOn(static_cast<std::int32_t>(random() % 20), note, velocity);
    queued.insert(NoteOnMsg(channel, note, velocity));
    if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(25));  // idle gaps
  }
  ASSERT_TRUE(record->WaitForCount(2000, std::chrono::seconds(30)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(device.PendingCount(), 0u);
  const auto messages = record->Messages();
  ASSERT_EQ(messages.size(), 2000u);
  std::set<std::uint32_t> sent;
  for (const auto& message : messages) sent.insert(message.Message);
  EXPECT_EQ(sent, queued);
  for (std::size_t i = 1; i < messages.size(); ++i)
    EXPECT_LE(static_cast<std::int32_t>(messages[i - 1].Time - messages[i].Time), 0) << i;
}

}  // namespace
