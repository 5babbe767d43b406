// Device life: the port list, opening and closing, channel limits.

#include <stdexcept>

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

TEST_F(DeviceLife, AnIndexThatDoesNotExistFailsToOpenAndLeavesItClosed) {
  MakeDevice(true);
  for (std::int32_t id : {2, -1, 1000}) {
    Device->FDeviceID = id;
    EXPECT_FALSE(Device->Open()) << id;
    EXPECT_FALSE(Device->IsOpen()) << id;
    EXPECT_EQ(Record->OpenPort(), -1) << id;
  }
  Start();
  Device->Channel(0).PlayNote(60, 100);
  RunUntil(1005);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(DeviceLife, APortThatRefusesToOpenFailsLikeAMissingOne) {
  MakeDevice(false);
  Record->RefuseOpen(1);
  Device->FDeviceID = 1;
  EXPECT_FALSE(Device->Open());
  Device->FDeviceID = 0;
  EXPECT_TRUE(Device->Open());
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

}  // namespace
