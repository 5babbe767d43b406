// The machine's real outputs: the built-in synthesizer first, then RtMidi's ports, listed once
// asked for.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "CombinedMidiOutput.h"
#include "MidiDevice.h"
#include "OnDemandMidiOutput.h"
#include "RecordingMidiOutput.h"
#include "RtMidiOutput.h"

namespace {

TEST(SystemPorts, WithoutAlsaSequencerOrJackServerOnlyTheBuiltInSynthesizerIsListed) {
  if (std::filesystem::exists("/dev/snd/seq"))
    GTEST_SKIP() << "this machine has an ALSA sequencer, so it lists its ports too";
  // A server name nobody runs: JACK is there as a library but has no server to talk to.
  setenv("JACK_DEFAULT_SERVER", ("tonfalo-none-" + std::to_string(getpid())).c_str(), 1);
  unsetenv("JACK_NO_START_SERVER");
  testing::internal::CaptureStderr();
  {
    TMidiDevice device(MakeSystemMidiOutput(), 16);
    // Set before anything is listed, by the caller's thread.
    ASSERT_NE(std::getenv("JACK_NO_START_SERVER"), nullptr);
    EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");
    EXPECT_EQ(device.DeviceNames(), (std::vector<std::string>{"内蔵シンセサイザー"}));
    device.ListEveryPort();
    EXPECT_FALSE(device.RefreshPorts());  // the system has none
    EXPECT_EQ(device.DeviceNames(), (std::vector<std::string>{"内蔵シンセサイザー"}));
    device.FDeviceID = 1;
    EXPECT_FALSE(device.Open());  // no second port
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
  // Listing must never have started a JACK server behind the learner's back.
  ASSERT_NE(std::getenv("JACK_NO_START_SERVER"), nullptr);
  EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");
  unsetenv("JACK_DEFAULT_SERVER");
}

// Ports kept back until asked for: nothing is listed, made or opened before, and after the
// first refresh that follows the asking they are a part like any other.
TEST(OnDemandOutput, ListsAndMakesNothingUntilAskedThenIsItsOutput) {
  auto first = std::make_shared<TMidiRecord>();
  auto kept = std::make_shared<TMidiRecord>();
  int made = 0;
  std::vector<std::unique_ptr<TMidiOutput>> parts;
  parts.push_back(std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"合成"}, first));
  parts.push_back(std::make_unique<TOnDemandMidiOutput>([&] {
    ++made;
    return std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"ポート 1", "ポート 2"},
                                                  kept);
  }));
  TMidiDevice device(std::make_unique<TCombinedMidiOutput>(std::move(parts)), 16);
  device.SetVolume(40);
  EXPECT_EQ(device.DeviceNames(), std::vector<std::string>{"合成"});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(device.RefreshPorts());
  device.FDeviceID = 1;
  EXPECT_FALSE(device.Open());
  EXPECT_EQ(device.OpenError(), "ポート番号 1 はありません");
  device.FDeviceID = 0;
  ASSERT_TRUE(device.Open());
  device.ListEveryPort();
  EXPECT_EQ(made, 0);  // asking alone makes nothing: the next refresh does

  EXPECT_TRUE(device.RefreshPorts());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(device.DeviceNames(), (std::vector<std::string>{"合成", "ポート 1", "ポート 2"}));
  EXPECT_EQ(device.FDeviceID, 0);
  EXPECT_EQ(first->OpenPort(), 0);                   // the open port stayed open
  EXPECT_EQ(kept->Volumes(), std::vector<int>{40});  // given to the output made later
  EXPECT_FALSE(device.RefreshPorts());               // unchanged: the made output answers
  kept->ChangePorts({"ポート 2"});
  EXPECT_TRUE(device.RefreshPorts());
  EXPECT_EQ(device.DeviceNames(), (std::vector<std::string>{"合成", "ポート 2"}));
  EXPECT_EQ(made, 1);

  device.FDeviceID = 1;
  ASSERT_TRUE(device.Open());
  EXPECT_EQ(kept->OpenPort(), 0);
  EXPECT_EQ(first->OpenPort(), -1);
  device.Channel(0).PlayNote(60, 100);
  ASSERT_TRUE(kept->WaitForCount(1, std::chrono::seconds(10)));
  EXPECT_EQ(kept->MessageValues(), std::vector<std::uint32_t>{0x00643C90u});
}

struct TNameCase {
  const char* Raw;
  bool Alsa;
  const char* Listed;
};

const TNameCase kNameCases[] = {
    {"Midi Through:Midi Through Port-0 14:0", true, "Midi Through:Midi Through Port-0"},
    {"FLUID Synth (1234):Synth input port (1234:0) 128:0", true,
     "FLUID Synth (1234):Synth input port (1234:0)"},
    {"USB MIDI Interface:USB MIDI Interface MIDI 1 20:0", true,
     "USB MIDI Interface:USB MIDI Interface MIDI 1"},
    {"Port 12:34 name", true, "Port 12:34 name"},  // numbers not at the end stay
    {"midi_dump:input", false, "midi_dump:input"},
    {"a2j:Midi Through [14] (playback): Midi Through Port-0 14:0", false,
     "a2j:Midi Through [14] (playback): Midi Through Port-0 14:0"},  // JACK names stay whole
};

void PrintTo(const TNameCase& c, std::ostream* out) { *out << c.Raw; }

class PortNames : public ::testing::TestWithParam<TNameCase> {};

TEST_P(PortNames, AlsaClientAndPortNumbersAreRemoved) {
  EXPECT_EQ(ListedPortName(GetParam().Raw, GetParam().Alsa), GetParam().Listed);
}

INSTANTIATE_TEST_SUITE_P(Examples, PortNames, ::testing::ValuesIn(kNameCases));

TEST(CombinedOutput, LineIOfTheListIsPortIAcrossTheParts) {
  auto first = std::make_shared<TMidiRecord>();
  auto second = std::make_shared<TMidiRecord>();
  std::vector<std::unique_ptr<TMidiOutput>> parts;
  parts.push_back(std::make_unique<TRecordingMidiOutput>(std::vector<std::string>{"合成"}, first));
  parts.push_back(std::make_unique<TRecordingMidiOutput>(
      std::vector<std::string>{"ポート 1", "ポート 2"}, second));
  TCombinedMidiOutput output(std::move(parts));
  EXPECT_EQ(output.PortNames(), (std::vector<std::string>{"合成", "ポート 1", "ポート 2"}));

  ASSERT_NO_THROW(output.OpenPort(2));
  EXPECT_EQ(second->OpenPort(), 1);
  output.Send(0x007F3C90u);
  ASSERT_NO_THROW(output.OpenPort(0));  // closes the other part's port first
  EXPECT_EQ(second->OpenPort(), -1);
  EXPECT_EQ(first->OpenPort(), 0);
  output.Send(0x000005C0u);
  EXPECT_THROW(output.OpenPort(3), std::runtime_error);
  EXPECT_THROW(output.OpenPort(-1), std::runtime_error);
  EXPECT_EQ(first->OpenPort(), -1);
  output.Send(0x00000000u);  // closed: goes nowhere
  output.SetVolume(40);      // reaches every part, and sends nothing
  EXPECT_EQ(first->Volumes(), std::vector<int>{40});
  EXPECT_EQ(second->Volumes(), std::vector<int>{40});
  EXPECT_EQ(second->MessageValues(), (std::vector<std::uint32_t>{0x007F3C90u}));
  EXPECT_EQ(first->MessageValues(), (std::vector<std::uint32_t>{0x000005C0u}));
}

}  // namespace
