// Timing of the built-in synthesizer: where messages land on its time line, and a chord's
// release heard through FluidSynth's "file" audio driver, which renders in real time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <thread>

#include "AudioAnalysis.h"
#include "MidiClock.h"
#include "SynthMidiOutput.h"
#include "SynthTimeline.h"
#include "MidiDevice.h"

namespace {

struct TPlaceCase {
  double Stamp;
  std::uint32_t Rendered;
  std::uint32_t Expected;
};

TEST(SynthTimeline, KeepsTheDistanceBetweenSendsAndAdaptsOnlyWhenItMust) {
  TSynthTimeline timeline(100, 1000);
  const TPlaceCase steps[] = {
      {1000.3, 0, 100},     // first message: rendering + latency
      {1000.9, 20, 100},    // same millisecond: same place, whatever the rendering did
      {1299.05, 80, 399},   // 299 ms later: 299 ms later, though rendering jumped in periods
      {1300.0, 420, 422},   // rendering already past 400: placed just ahead of it instead
      {1301.0, 421, 423},   // and the new distance holds from there
      {2500.0, 900, 1000},  // 1.2 s of silence: the latency is fixed afresh (900 + 100)
      {2799.0, 1150, 1299},
  };
  for (const TPlaceCase& step : steps)
    EXPECT_EQ(timeline.Place(step.Stamp, step.Rendered), step.Expected) << step.Stamp;
}

TEST(SynthTimeline, APlaceNeverGoesBackSoMessagesKeepTheirOrder) {
  TSynthTimeline timeline(100, 1000);
  EXPECT_EQ(timeline.Place(0.0, 0), 100u);
  EXPECT_EQ(timeline.Place(5000.0, 0), 100u);  // afresh: 0 + 100, and not before 100
  EXPECT_EQ(timeline.Place(5010.0, 0), 110u);
}

// The release of a chord played through the whole chain (device, sender, synthesizer port) into
// FluidSynth's file driver.

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kRate = 48000;
constexpr int kOrgan = 16;  // a sustained sound: its release is a clear edge

// Onset and release in milliseconds, on the level over 10 ms evaluated every quarter of a
// millisecond (the chord's notes beat against each other, so shorter windows flicker): the first
// reading of 20 % of the loudest, and the first at least 200 ms later that falls under a third
// of the level held in between.
std::pair<double, double> OnsetAndRelease(const std::vector<float>& samples) {
  constexpr std::size_t kStepsPerMs = 4;
  const std::vector<double> rms = SlidingEnvelope(samples, 480, 48 / kStepsPerMs);
  const double loudest = *std::max_element(rms.begin(), rms.end());
  std::size_t onset = 0;
  while (onset < rms.size() && rms[onset] < 0.2 * loudest) ++onset;
  if (onset + 250 * kStepsPerMs >= rms.size()) return {0, 0};
  std::vector<double> held(rms.begin() + static_cast<long>(onset + 50 * kStepsPerMs),
                           rms.begin() + static_cast<long>(onset + 250 * kStepsPerMs));
  std::nth_element(held.begin(), held.begin() + static_cast<long>(held.size() / 2), held.end());
  const double level = held[held.size() / 2];
  std::size_t release = onset + 200 * kStepsPerMs;
  while (release < rms.size() && rms[release] >= level / 3) ++release;
  return {static_cast<double>(onset) / kStepsPerMs, static_cast<double>(release) / kStepsPerMs};
}

// Reverb and chorus off: what remains is the notes alone, the same from their onset on however
// long the synthesizer ran before.
const std::vector<std::pair<std::string, std::string>> kDry{{"synth.reverb.active", "0"},
                                                            {"synth.chorus.active", "0"}};

// The same chord rendered offline with the release exactly 300 ms after the onset: what the
// measurement reads for a known interval.
double MeasuredGapOfAnExact300() {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {};
  options.SampleRate = kRate;
  options.TextSettings = kDry;
  TSynthEngine engine(options);
  fluid_synth_t* synth = engine.Synth();
  std::vector<float> left, right;
  auto render = [&](int frames) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    engine.Render(l.data(), r.data(), frames);
    left.insert(left.end(), l.begin(), l.end());
  };
  fluid_synth_program_change(synth, 0, kOrgan);
  render(4800);
  for (int note : {60, 64, 67}) fluid_synth_noteon(synth, 0, note, 127);
  render(14400);  // 300 ms, a whole number of FluidSynth's 64-frame blocks
  for (int note : {60, 64, 67}) fluid_synth_noteoff(synth, 0, note);
  render(48000);
  const auto [onset, release] = OnsetAndRelease(left);
  return release - onset;
}

// Passes every message on to the synthesizer port and notes when it was sent, so a failure can
// tell a late sender from a synthesizer that moved the note.
class TSendTimes final : public TMidiOutput {
 public:
  explicit TSendTimes(std::unique_ptr<TMidiOutput> port) : FPort(std::move(port)) {}
  std::vector<std::string> PortNames() override { return FPort->PortNames(); }
  void OpenPort(std::int32_t index) override { FPort->OpenPort(index); }
  void ClosePort() override { FPort->ClosePort(); }
  void Send(std::uint32_t message) override {
    Note(message);
    FPort->Send(message);
  }
  void SendPass(std::span<const std::uint32_t> messages) override {
    for (const std::uint32_t message : messages) Note(message);
    FPort->SendPass(messages);
  }
  // Milliseconds from the first send of `from` to the first send of `to`.
  double Between(std::uint32_t from, std::uint32_t to) {
    std::lock_guard<std::mutex> lock(FLock);
    std::chrono::steady_clock::time_point a{}, b{};
    for (auto it = FSent.rbegin(); it != FSent.rend(); ++it) {
      if (it->first == from) a = it->second;
      if (it->first == to) b = it->second;
    }
    return std::chrono::duration<double, std::milli>(b - a).count();
  }

 private:
  void Note(std::uint32_t message) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(FLock);
    FSent.emplace_back(message, now);
  }

  std::unique_ptr<TMidiOutput> FPort;
  std::mutex FLock;
  std::vector<std::pair<std::uint32_t, std::chrono::steady_clock::time_point>> FSent;
};

class TTempFolder {
 public:
  TTempFolder() {
    char pattern[] = "/tmp/tonfalo-midi-XXXXXX";
    FPath = mkdtemp(pattern);
  }
  ~TTempFolder() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// Dry synthesizer rendering in real time into a raw file of 16-bit stereo.
TSynthOptions FileDriverOptions(const std::string& file) {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {"file"};
  options.SampleRate = kRate;
  options.PeriodSize = 960;  // the driver's timer ticks every 20 ms exactly
  options.OpenTimeout = std::chrono::seconds(30);  // sanitizers on a busy machine start slowly
  options.TextSettings = {{"audio.file.name", file},
                          {"audio.file.type", "raw"},
                          {"audio.file.format", "s16"},
                          {"audio.file.endian", "little"}};
  options.TextSettings.insert(options.TextSettings.end(), kDry.begin(), kDry.end());
  return options;
}

TEST(SynthFileDriver, TheMessagesOfOnePassGetOnePlace) {
  ASSERT_TRUE(std::filesystem::exists(kSoundFont));
  TTempFolder folder;
  TSynthOptions options = FileDriverOptions(folder.Path() + "/pass.raw");
  // Half a millisecond with every reading, as a slow sender: one by one, three messages
  // straddle a millisecond.
  auto readings = std::make_shared<std::atomic<std::int64_t>>(0);
  options.Clock = [readings] { return 1000.0 + 0.5 * static_cast<double>(++*readings); };
  TSynthMidiOutput port(options);
  ASSERT_NO_THROW(port.OpenPort(0));
  std::uint32_t chord[3];
  for (int i = 0; i < 3; ++i)
    chord[i] = TMidiChannel::MakeShortMessage(0, kNoteOnStatus, 60 + 4 * i, 127);
  port.SendPass(chord);
  for (const std::uint32_t message : chord) port.Send(message);
  const std::vector<std::uint32_t> places = port.Engine()->PendingPlaces();
  port.ClosePort();
  ASSERT_EQ(places.size(), 6u);
  EXPECT_EQ(places[1], places[0]);
  EXPECT_EQ(places[2], places[0]);
  EXPECT_LT(places[3], places[5]);  // the same messages one by one move apart
}

TEST(SynthFileDriver, TheChordsReleaseSounds299MsAfterItsOnset) {
  ASSERT_TRUE(std::filesystem::exists(kSoundFont));
  TTempFolder folder;
  const std::string file = folder.Path() + "/chord.raw";
  const TSynthOptions options = FileDriverOptions(file);
  double sentApart = 0;
  {
    auto port = std::make_unique<TSendTimes>(std::make_unique<TSynthMidiOutput>(options));
    TSendTimes& sendTimes = *port;
    TMidiDevice device(std::move(port), 16);
    ASSERT_TRUE(device.Open());
    device.Channel(0).ProgramChange(kOrgan);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device.ResetAllChannels();
    for (std::uint8_t note : {60, 64, 67}) {
      device.Channel(0).PlayNote(note, 127);
      device.Channel(0).NoteOff(300, note);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    sentApart = sendTimes.Between(0x007F3C90u, 0x00003C90u);
  }  // closing stops the driver and closes the file

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u * 48000);  // over a second of stereo 16-bit audio
  std::vector<float> left(bytes.size() / 4);
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::int16_t sample;
    std::memcpy(&sample, &bytes[i * 4], 2);
    left[i] = static_cast<float>(sample) / 32768.0f;
  }
  const auto [onset, release] = OnsetAndRelease(left);
  const double bias = MeasuredGapOfAnExact300() - 300.0;
  const double gap = release - onset - bias;
  std::printf("release sent %.2f ms and heard %.1f ms after the onset (measurement bias %.1f ms)\n",
              sentApart, gap, bias);
  EXPECT_NEAR(gap, 299.0, 2.0) << "onset " << onset << " ms, release " << release
                               << " ms, measurement bias " << bias << " ms, sent " << sentApart
                               << " ms apart";
}

}  // namespace
