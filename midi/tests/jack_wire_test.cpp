// The bytes on the wire: a private JACK server with the dummy driver, jack_midi_dump as the
// consumer, and the device opening the consumer's port through RtMidi's JACK API.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "JackServer.h"
#include "MidiDevice.h"

namespace {

struct TDumped {
  long Frame;
  std::vector<int> Bytes;
};

bool IsHexByte(const std::string& word) {
  return word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
         std::isxdigit(static_cast<unsigned char>(word[1]));
}

// jack_midi_dump -a prints " <frame>: <hex bytes> <description>" per message.
std::vector<TDumped> ReadDump(const std::string& file) {
  std::ifstream in(file);
  std::vector<TDumped> messages;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string frame, word;
    if (!(words >> frame) || frame.size() < 2 || frame.back() != ':') continue;
    frame.pop_back();
    if (frame.find_first_not_of("0123456789") != std::string::npos) continue;
    TDumped message{std::stol(frame), {}};
    while (words >> word && IsHexByte(word)) message.Bytes.push_back(std::stoi(word, nullptr, 16));
    if (!message.Bytes.empty()) messages.push_back(message);
  }
  return messages;
}

class JackWire : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tonfalo-jack-XXXXXX";
    FFolder = mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::string FFolder;
};

TEST_F(JackWire, TheConsumerReceivesTheProgramChangeAndTheChordInOrder) {
  TPrivateJackServer server(FFolder + "/jackd.log");
  ASSERT_TRUE(server.Ready()) << "jackd did not start";
  const std::string dumpFile = FFolder + "/dump.txt";
  auto consumer =
      std::make_unique<TChildProcess>(std::vector<std::string>{"jack_midi_dump", "-a"}, dumpFile);
  ASSERT_TRUE(consumer->Started());
  ASSERT_TRUE(server.WaitForPort("midi-monitor:input", std::chrono::seconds(10)));

  {
    TMidiDevice device(MakeSystemMidiOutput(), 16);
    // The system's ports wait until asked for, as the settings page asks.
    EXPECT_EQ(device.DeviceNames(), std::vector<std::string>{"内蔵シンセサイザー"});
    EXPECT_FALSE(device.RefreshPorts());
    device.ListEveryPort();
    ASSERT_TRUE(device.RefreshPorts());
    const auto& names = device.DeviceNames();
    EXPECT_EQ(names.front(), "内蔵シンセサイザー");
    const auto found = std::find(names.begin(), names.end(), "midi-monitor:input");
    ASSERT_NE(found, names.end()) << ::testing::PrintToString(names);
    device.FDeviceID = static_cast<std::int32_t>(found - names.begin());
    ASSERT_TRUE(device.Open());

    device.Channel(0).ProgramChange(5);
    // As the settings tab: a Reset would drop the program change if it were still queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device.ResetAllChannels();
    for (std::uint8_t note : {60, 64, 67}) {
      device.Channel(0).PlayNote(note, 127);
      device.Channel(0).NoteOff(300, note);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }  // closing waits until JACK has taken the last message
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.Stop();
  consumer->Stop();

  const std::vector<TDumped> dumped = ReadDump(dumpFile);
  std::vector<std::vector<int>> expected{{0xC0, 0x05}};
  for (int channel = 0; channel < 16; ++channel) expected.push_back({0xB0 + channel, 0x78, 0x00});
  for (int note : {0x3C, 0x40, 0x43}) expected.push_back({0x90, note, 0x7F});
  for (int note : {0x3C, 0x40, 0x43}) expected.push_back({0x90, note, 0x00});
  std::vector<std::vector<int>> received;
  for (const TDumped& message : dumped) received.push_back(message.Bytes);
  ASSERT_EQ(received, expected);

  // The releases 299 ms after the note-ons, give or take a JACK period or so.
  const double releaseMs = static_cast<double>(dumped[20].Frame - dumped[17].Frame) / 48.0;
  EXPECT_NEAR(releaseMs, 299.0, 22.0);
  // A chord's note-ons go out together, and so do its releases. JACK stamps a message with the
  // period it arrived in, and on a loaded machine the sender may run a pass between two notes'
  // calls, so "together" is: in the same period or the next (256 frames).
  constexpr long kPeriodFrames = 256;
  EXPECT_LE(dumped[19].Frame - dumped[17].Frame, kPeriodFrames);
  EXPECT_LE(dumped[22].Frame - dumped[20].Frame, kPeriodFrames);
}

// The open port's client goes away: the next listing drops it and the device is lost; a JACK
// server that goes away takes every JACK port along and is named as the reason.
TEST_F(JackWire, APortOrAServerThatGoesAwayLeavesTheListAndTheDeviceLost) {
  TPrivateJackServer server(FFolder + "/jackd.log");
  ASSERT_TRUE(server.Ready()) << "jackd did not start";
  auto consumer = std::make_unique<TChildProcess>(std::vector<std::string>{"jack_midi_dump", "-a"},
                                                  FFolder + "/dump.txt");
  ASSERT_TRUE(server.WaitForPort("midi-monitor:input", std::chrono::seconds(10)));
  TMidiDevice device(MakeSystemMidiOutput(), 16);
  device.ListEveryPort();
  ASSERT_TRUE(device.RefreshPorts());
  auto indexOf = [&](const std::string& name) {
    const auto& names = device.DeviceNames();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<std::int32_t>(found - names.begin());
  };
  device.FDeviceID = indexOf("midi-monitor:input");
  ASSERT_GE(device.FDeviceID, 0);
  ASSERT_TRUE(device.Open());
  EXPECT_FALSE(device.RefreshPorts());  // nothing changed
  EXPECT_EQ(device.Lost(), "");

  consumer->Stop();
  bool gone = false;
  for (int i = 0; i < 500 && !gone; ++i) {  // up to 10 s
    gone = device.RefreshPorts() && indexOf("midi-monitor:input") < 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(gone);
  EXPECT_EQ(device.FDeviceID, -1);
  EXPECT_EQ(device.Lost(), "デバイスが見つかりません（midi-monitor:input）");

  consumer = std::make_unique<TChildProcess>(std::vector<std::string>{"jack_midi_dump", "-a"},
                                             FFolder + "/dump2.txt");
  ASSERT_TRUE(server.WaitForPort("midi-monitor:input", std::chrono::seconds(10)));
  EXPECT_TRUE(device.RefreshPorts());
  device.FDeviceID = indexOf("midi-monitor:input");
  ASSERT_GE(device.FDeviceID, 0);
  ASSERT_TRUE(device.Open());
  EXPECT_EQ(device.Lost(), "");

  server.Stop();
  bool lost = false;
  for (int i = 0; i < 500 && !lost; ++i) {
    device.RefreshPorts();
    lost = device.Lost().rfind("JACK サーバーが動いていません（", 0) == 0;
    if (!lost) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(lost) << device.Lost();
  EXPECT_EQ(indexOf("midi-monitor:input"), -1);
  EXPECT_EQ(device.DeviceNames().front(), "内蔵シンセサイザー");
  consumer->Stop();
}

}  // namespace
