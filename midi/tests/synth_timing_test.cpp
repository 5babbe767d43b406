// Timing of the built-in synthesizer: where messages land on its time line, and a chord's
// release heard through FluidSynth's "file" audio driver, which renders in real time, and
// through our own stream into a private PulseAudio server, also when the stream starts again
// after a pause.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <thread>

#include "AudioAnalysis.h"
#include "ExactRelease.h"
#include "MidiClock.h"
#include "MidiDevice.h"
#include "PulseServer.h"
#include "RenderMark.h"
#include "SynthMidiOutput.h"
#include "SynthTimeline.h"
#include "TempFolder.h"

namespace {

// Under a sanitizer the synthesizer and the sender run several times slower than on a learner's
// machine, so where a sound lands on the wall clock says nothing about the code there: those
// builds run the sounding tests for what they check of threads and memory, and only the normal
// build checks the times heard.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kTimesHeardAreChecked = false;
#else
constexpr bool kTimesHeardAreChecked = true;
#endif

struct TPlaceCase {
  double Stamp;
  std::uint32_t Rendered;
  std::uint32_t Expected;
};

TEST(SynthTimeline, KeepsTheDistanceBetweenSendsAndRaisesItWhenTheRenderingPassedAPlace) {
  TSynthTimeline timeline(100);
  const TPlaceCase steps[] = {
      {1000.3, 0, 100},    // first message: rendering + latency
      {1000.9, 20, 100},   // same millisecond: same place, whatever the rendering did
      {1299.05, 80, 399},  // 299 ms later: 299 ms later, though rendering jumped in chunks
      {1300.0, 420, 422},  // rendering already past 400: placed just ahead of it instead
      {1301.0, 421, 423},  // and the new distance holds from there
  };
  for (const TPlaceCase& step : steps)
    EXPECT_EQ(timeline.Place(step.Stamp, step.Rendered, false), step.Expected) << step.Stamp;
}

TEST(SynthTimeline, ARestartPlacesTheLatencyAfterThePrefillAndNeverBeforeTheRendering) {
  TSynthTimeline timeline(20);
  timeline.Restart(5000.0, 300, 100);  // rendering stopped at 300 and prefills 100 ms
  // Sent 30 ms before the start (the server took that long to answer): its place allows for
  // the prefill and the latency after the start, less the 30 ms.
  EXPECT_EQ(timeline.Place(4970.0, 300, true), 390u);
  EXPECT_EQ(timeline.Place(5269.0, 660, false), 689u);  // its release 299 ms later
  // Sent 500 ms before a slow start: as early as the rendering allows, the release still 299
  // ms later.
  timeline.Restart(9000.0, 2000, 100);
  EXPECT_EQ(timeline.Place(8500.0, 2000, true), 2002u);
  EXPECT_EQ(timeline.Place(8799.0, 2150, false), 2301u);
  // A message placed before the output stopped that it never rendered: what comes after the
  // restart follows it, the release still 299 ms after its chord.
  EXPECT_EQ(timeline.Place(8800.0, 2160, false), 2302u);
  timeline.Restart(12000.0, 2200, 100);
  EXPECT_EQ(timeline.Place(11950.0, 2200, true), 2302u);
  EXPECT_EQ(timeline.Place(12249.0, 2350, false), 2601u);
}

// Chords as the window plays them, on a rendering whose lead over the send times changes: 17
// messages (sound off on every channel, a triad) at the click, the three releases 299 ms later.
struct TModelChord {
  std::int64_t SoundAfter = 0;  // the triad's place minus where the rendering stood
  std::int64_t Length = 0;      // the release's place minus the triad's
};

std::vector<TModelChord> PlayModelChords(TSynthTimeline& timeline,
                                         const std::vector<std::int64_t>& leads,
                                         std::uint32_t& lastPlace) {
  std::vector<TModelChord> chords;
  double stamp = 10000;
  std::int64_t rendered = 0;
  auto place = [&](double at, std::int64_t lead, bool quiet) {
    rendered = std::max<std::int64_t>(rendered, static_cast<std::int64_t>(at) + lead);
    const std::uint32_t where =
        timeline.Place(at, static_cast<std::uint32_t>(rendered - 10000), quiet);
    EXPECT_GE(where, lastPlace) << "a message went before an earlier one";
    lastPlace = where;
    return static_cast<std::int64_t>(where);
  };
  for (const std::int64_t lead : leads) {
    for (int channel = 0; channel < 16; ++channel) place(stamp, lead, true);
    const std::int64_t on = place(stamp, lead, true);
    place(stamp, lead, false);
    place(stamp, lead, false);
    const std::int64_t off = place(stamp + 299, lead, false);
    place(stamp + 299, lead, false);
    place(stamp + 299, lead, false);
    chords.push_back({on - (static_cast<std::int64_t>(stamp) + lead - 10000), off - on});
    stamp += 800;
  }
  return chords;
}

TEST(SynthTimeline, ABurstOfLatenessRaisesTheOffsetAndItComesBackDownWhenTheLoadPasses) {
  constexpr std::int64_t kLatency = 20;
  // 10 chords on a steady rendering 100 ms ahead of the sends; 4 while it runs 150 ms further
  // ahead (a busy machine held it back and it caught up in a burst); then 30 with the rendering
  // 60 ms less ahead than at first (the sound server played gaps meanwhile, which the rendering
  // never gets back).
  std::vector<std::int64_t> leads(10, 100);
  leads.insert(leads.end(), 4, 250);
  leads.insert(leads.end(), 30, 40);
  TSynthTimeline timeline(kLatency);
  std::uint32_t lastPlace = 0;
  const std::vector<TModelChord> chords = PlayModelChords(timeline, leads, lastPlace);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(chords[i].SoundAfter, kLatency) << i;
  // The burst: placed just ahead of the rendering, and the triad keeps its length.
  EXPECT_EQ(chords[10].SoundAfter, TSynthTimeline::kMarginMs);
  for (std::size_t i = 0; i < chords.size(); ++i) EXPECT_EQ(chords[i].Length, 299) << i;
  // After the burst the offset comes down, never up, and settles at the latency again.
  for (std::size_t i = 15; i < chords.size(); ++i)
    EXPECT_LE(chords[i].SoundAfter, chords[i - 1].SoundAfter) << i;
  for (std::size_t i = chords.size() - 10; i < chords.size(); ++i)
    EXPECT_LE(chords[i].SoundAfter, kLatency + 1) << i;
  // The rendering's lead stayed 60 ms lower: without lowering, the sound would come that much
  // later for good.
  EXPECT_GT(chords[14].SoundAfter, kLatency + 50);
}

TEST(SynthTimeline, BurstsOfTheRenderingLeaveNoStepInTheLatency) {
  constexpr std::int64_t kLatency = 20;
  // The first chord is placed while the rendering runs 20 ms less ahead than it will (a new
  // stream the sound server goes on taking in); later the server takes the audio in bursts, one
  // within the headroom (12 ms) and one beyond it (40 ms), and once the rendering waited for the
  // processor at a click (15 ms behind).
  std::vector<std::int64_t> leads{80};
  leads.insert(leads.end(), 14, 100);
  leads.push_back(112);
  leads.insert(leads.end(), 5, 100);
  leads.push_back(85);
  leads.insert(leads.end(), 5, 100);
  leads.push_back(140);
  leads.insert(leads.end(), 10, 100);
  TSynthTimeline timeline(kLatency);
  std::uint32_t lastPlace = 0;
  const std::vector<TModelChord> chords = PlayModelChords(timeline, leads, lastPlace);
  for (std::size_t i = 0; i < chords.size(); ++i) EXPECT_EQ(chords[i].Length, 299) << i;
  // From the third chord on, the latency is at its set point, and neither the burst within the
  // headroom nor the rendering that stood behind moves any sound: only where the rendering stood
  // differs at those chords.
  for (std::size_t i = 2; i < 27; ++i) {
    const std::int64_t stoodFurther = leads[i] - 100;
    EXPECT_EQ(chords[i].SoundAfter, kLatency - stoodFurther) << i;
  }
  // The burst beyond the headroom makes its chord late, as little as the rendering allows...
  EXPECT_EQ(chords[27].SoundAfter, TSynthTimeline::kMarginMs);
  // ...and the chords after it come back to the set point and stay there.
  for (std::size_t i = 29; i < chords.size(); ++i)
    EXPECT_LE(chords[i].SoundAfter, chords[i - 1].SoundAfter) << i;
  for (std::size_t i = chords.size() - 4; i < chords.size(); ++i)
    EXPECT_EQ(chords[i].SoundAfter, kLatency) << i;
}

// The sound server takes the audio in bursts of 20 ms, and the window plays a chord every
// 800.25 ms, so the sends drift slowly across the bursts. Placed against the rendering as it
// stands at each send, a chord would sound up to a burst later than the one before, and once the
// sends crossed a burst, a burst later for good. Carried on from the last burst, the rendering
// gives every chord the same latency.
TEST(SynthTimeline, SendsThatDriftAcrossTheBurstsOfTheRenderingKeepOneLatency) {
  constexpr double kBurstMs = 20;
  for (const bool carried : {false, true}) {
    TSynthTimeline timeline(20);
    TRenderMark mark;
    // The rendering at a send: up to the end of the burst the server took last, which it
    // rendered when that burst began.
    auto renderingAt = [&](double stamp) {
      const double burst = std::floor(stamp / kBurstMs) * kBurstMs;
      const auto tick = static_cast<std::uint32_t>(burst + kBurstMs);
      mark.Rendered(tick, burst);
      return carried ? mark.At(tick, stamp, 100) : tick;
    };
    std::vector<std::int64_t> latencies;  // the triad's place minus its send
    for (int i = 0; i < 120; ++i) {
      const double stamp = std::floor(1000.0 + 800.25 * i);
      for (int channel = 0; channel < 16; ++channel)
        timeline.Place(stamp, renderingAt(stamp), true);
      latencies.push_back(
          static_cast<std::int64_t>(timeline.Place(stamp, renderingAt(stamp), true)) -
          static_cast<std::int64_t>(stamp));
      for (int note = 0; note < 2; ++note) timeline.Place(stamp, renderingAt(stamp), false);
      for (int note = 0; note < 3; ++note)
        timeline.Place(stamp + 299, renderingAt(stamp + 299), false);
    }
    const auto [least, most] = std::minmax_element(latencies.begin() + 2, latencies.end());
    if (carried) {
      EXPECT_EQ(*most - *least, 0) << "from " << *least << " to " << *most << " ms";
      EXPECT_EQ(*least, 20 + 20);  // the end of a burst, and the latency after it
    } else {
      EXPECT_GE(*most - *least, 15) << "the model no longer shows what the carrying is for";
    }
  }
}

struct TMarkCase {
  const char* What;
  bool Marked;
  double MarkedAt;
  std::uint32_t Tick;  // the rendering at the call
  double Now;
  std::uint32_t Expected;
};

TEST(RenderMark, CarriesTheRenderingOnAtTheClocksPaceUntilItStalls) {
  const TMarkCase cases[] = {
      {"nothing rendered yet", false, 0, 700, 5000, 700},
      {"at the render", true, 5000.4, 1000, 5000.9, 1000},
      {"between bursts", true, 5000, 1000, 5012.7, 1012},
      {"at the limit", true, 5000, 1000, 5100, 1100},
      {"past the limit: stalled", true, 5000, 1000, 5101, 1000},
      {"a render under way, ahead", true, 5000, 1030, 5010, 1030},
      {"a clock behind the mark", true, 5000, 1000, 4990, 1000},
      {"the clock's milliseconds wrapping", true, 4294967290.0, 1000, 4294967300.0, 1010},
  };
  for (const TMarkCase& c : cases) {
    TRenderMark mark;
    if (c.Marked) mark.Rendered(1000, c.MarkedAt);
    EXPECT_EQ(mark.At(c.Tick, c.Now, 100), c.Expected) << c.What;
  }
  TRenderMark mark;
  mark.Rendered(1000, 5000);
  mark.Forget();  // the output stopped
  EXPECT_EQ(mark.At(1000, 5010, 100), 1000u);
}

TEST(SynthTimeline, TheOffsetComesDownOnlyWhereNoNoteIsHeldAndNoEarlierPlaceIsPassed) {
  TSynthTimeline timeline(20);
  EXPECT_EQ(timeline.Place(0.0, 500, true), 520u);     // offset 520
  EXPECT_EQ(timeline.Place(100.0, 900, false), 902u);  // raised to 802
  // The rendering is back to its old lead, but a note is held: the offset stays.
  EXPECT_EQ(timeline.Place(5000.0, 5500, false), 5802u);
  EXPECT_EQ(timeline.Place(10000.0, 10500, false), 10802u);
  EXPECT_EQ(timeline.Place(15000.0, 15500, false), 15802u);
  // Quiet, and the burst is out of the window: half the way down to 500 + 20.
  EXPECT_EQ(timeline.Place(20000.0, 20500, true), 20661u);
  // Quiet again 1 ms later: lowered no further than the place before.
  EXPECT_EQ(timeline.Place(20001.0, 20501, true), 20661u);
}

// The release of a chord played through the whole chain (device, sender, synthesizer port) into
// FluidSynth's file driver.

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kRate = 48000;
constexpr int kOrgan = 16;  // a sustained sound: its release is a clear edge

// Reverb and chorus off: what remains is the notes alone, the same from their onset on however
// long the synthesizer ran before.
const std::vector<std::pair<std::string, std::string>> kDry{{"synth.reverb.active", "0"},
                                                            {"synth.chorus.active", "0"}};

// The built-in synthesizer as the learner has it, dry, playing into PulseAudio.
TSynthOptions DryThroughPulseAudio() {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {"pulseaudio"};
  options.TextSettings = kDry;
  options.OpenTimeout = std::chrono::seconds(30);
  return options;
}

// The chord of these tests rendered offline with the release exactly 300 ms after the onset.
double MeasuredGapOfAnExact300() {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.SampleRate = kRate;
  options.TextSettings = kDry;
  return MeasuredGapOfAnExact300(options, kOrgan, 127);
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
  // Milliseconds of every send of `message` after the first.
  std::vector<double> Sends(std::uint32_t message) {
    std::lock_guard<std::mutex> lock(FLock);
    std::vector<double> sends;
    std::chrono::steady_clock::time_point first{};
    for (const auto& [sent, at] : FSent)
      if (sent == message) {
        if (sends.empty()) first = at;
        sends.push_back(std::chrono::duration<double, std::milli>(at - first).count());
      }
    return sends;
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

// Dry synthesizer rendering in real time into a raw file of 16-bit stereo.
TSynthOptions FileDriverOptions(const std::string& file) {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {"file"};
  options.SampleRate = kRate;
  options.PeriodSize = 960;                        // the driver's timer ticks every 20 ms exactly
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
  if (kTimesHeardAreChecked) {
    EXPECT_NEAR(gap, 299.0, 2.0) << "onset " << onset << " ms, release " << release
                                 << " ms, measurement bias " << bias << " ms, sent " << sentApart
                                 << " ms apart";
  }
}

// Onsets in a recording: where the level reaches a fifth of the loudest sample after at least
// 200 ms below that.
std::vector<std::size_t> Onsets(const std::vector<float>& samples) {
  float loudest = 0;
  for (float sample : samples) loudest = std::max(loudest, std::fabs(sample));
  const float threshold = loudest / 5;
  std::vector<std::size_t> onsets;
  std::size_t sinceLoud = 200 * 48;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) < threshold) {
      ++sinceLoud;
      continue;
    }
    if (sinceLoud >= 200 * 48) onsets.push_back(i);
    sinceLoud = 0;
  }
  return onsets;
}

TEST(SynthPulseStream, EveryReleaseSounds299MsAfterItsOnsetTheFirstAfterAPauseToo) {
  ASSERT_TRUE(std::filesystem::exists(kSoundFont));
  TPrivatePulseServer server;
  ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
  TSilentPlayback silence;
  ASSERT_TRUE(silence.Open());
  // The sink rendered up to two seconds ahead while it idled; a stream opened before they
  // played would wait behind them.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  TMonitorRecording recording;
  ASSERT_TRUE(recording.Open());
  TSynthOptions options = DryThroughPulseAudio();
  options.PauseAfterSilence = std::chrono::milliseconds(1000);
  auto synthPort = std::make_unique<TSynthMidiOutput>(options);
  TSynthMidiOutput& synth = *synthPort;
  auto port = std::make_unique<TSendTimes>(std::move(synthPort));
  TSendTimes& sendTimes = *port;
  TMidiDevice device(std::move(port), 16);
  ASSERT_TRUE(device.Open()) << device.OpenError();
  device.Channel(0).ProgramChange(kOrgan);
  auto playChord = [&] {
    device.ResetAllChannels();
    for (std::uint8_t note : {60, 64, 67}) {
      device.Channel(0).PlayNote(note, 127);
      device.Channel(0).NoteOff(300, note);
    }
  };
  constexpr int kRounds = 2;
  for (int round = 0; round < kRounds; ++round) {
    // The stream stops after the pause; the chord starts it again, the next finds it running.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (synth.AudioRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(synth.AudioRunning()) << "the stream did not stop in silence";
    playChord();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    playChord();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  device.Close();
  const std::vector<float> left = recording.Left();
  const std::vector<std::size_t> onsets = Onsets(left);
  ASSERT_EQ(onsets.size(), 2u * kRounds) << "chords heard";
  const double bias = MeasuredGapOfAnExact300() - 300.0;
  for (std::size_t i = 0; i < onsets.size(); ++i) {
    const std::size_t from = onsets[i] - std::min<std::size_t>(onsets[i], 20 * 48);
    const std::vector<float> piece(
        left.begin() + static_cast<std::ptrdiff_t>(from),
        left.begin() + static_cast<std::ptrdiff_t>(std::min(left.size(), from + 700 * 48)));
    const auto [onset, release] = OnsetAndRelease(piece);
    const double gap = release - onset - bias;
    std::printf("chord %zu (%s): release heard %.1f ms after the onset\n", i,
                i % 2 == 0 ? "after a pause" : "stream running", gap);
    if (kTimesHeardAreChecked) {
      EXPECT_NEAR(gap, 299.0, 5.0) << "chord " << i;
    }
  }
  // The chord after the pause sounds as soon after its send as the one that finds the stream
  // running: the time the stream took to start (asking for priority, the server taking its
  // first audio) is not added to it.
  const std::vector<double> sends = sendTimes.Sends(0x7F3C90u);
  ASSERT_EQ(sends.size(), 2u * kRounds);
  for (std::size_t i = 0; i + 1 < onsets.size(); i += 2) {
    const double sent = sends[i + 1] - sends[i];
    const double heard = static_cast<double>(onsets[i + 1] - onsets[i]) / 48.0;
    std::printf("round %zu: chords sent %.1f ms apart, heard %.1f ms apart\n", i / 2, sent, heard);
    if (kTimesHeardAreChecked) {
      EXPECT_NEAR(heard, sent, 40.0) << "the chord after the pause came late, round " << i / 2;
    }
  }
}

// The samples of a program load when the program is chosen, on the thread that renders (the
// SoundFont is read as programs are used, so only those take memory). With the SoundFont's file
// out of the page cache each time, as after a long while or on a busy machine, every program's
// loading reads the disk: the chord 100 ms after the change, as the settings page plays it,
// sounds without a gap and as soon after its click as a second chord of the program a second
// later.
TEST(SynthPulseStream, AProgramChangeReadingItsSamplesFromTheDiskLeavesNoGapAndNoLateChord) {
  ASSERT_TRUE(std::filesystem::exists(kSoundFont));
  TPrivatePulseServer server;
  ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
  TSilentPlayback silence;
  ASSERT_TRUE(silence.Open());
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // past the idle sink's blocks
  TMonitorRecording recording;
  ASSERT_TRUE(recording.Open());
  auto port =
      std::make_unique<TSendTimes>(std::make_unique<TSynthMidiOutput>(DryThroughPulseAudio()));
  TSendTimes& sendTimes = *port;
  TMidiDevice device(std::move(port), 16);
  ASSERT_TRUE(device.Open()) << device.OpenError();
  auto playChord = [&] {
    device.ResetAllChannels();
    for (std::uint8_t note : {60, 64, 67}) {
      device.Channel(0).PlayNote(note, 127);
      device.Channel(0).NoteOff(300, note);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
  };
  // Sustained programs that start at once (organ, accordion, harmonica, trumpet, saxophone,
  // flute): a gap in them is digital silence.
  const int programs[] = {16, 21, 22, 56, 65, 73};
  for (const int program : programs) {
    const int file = open(kSoundFont, O_RDONLY);
    ASSERT_GE(file, 0);
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);  // out of the page cache
    close(file);
    device.Channel(0).ProgramChange(static_cast<std::uint8_t>(program));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    playChord();  // the samples loaded just now
    playChord();  // loaded a second ago
  }
  device.Close();
  const std::vector<float> left = recording.Left();
  const std::vector<std::size_t> onsets = Onsets(left);
  ASSERT_EQ(onsets.size(), 2 * std::size(programs)) << "chords heard";
  const std::vector<double> sends = sendTimes.Sends(0x7F3C90u);
  ASSERT_EQ(sends.size(), onsets.size());
  for (std::size_t i = 0; i < std::size(programs); ++i) {
    // The longest run of digital silence in the first chord's first 250 ms.
    const std::size_t onset = onsets[2 * i];
    std::size_t run = 0, longest = 0;
    for (std::size_t f = onset; f < std::min(left.size(), onset + 250 * 48); ++f) {
      run = left[f] == 0.0f ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    // How much later than the second chord the first sounds after its click.
    const double late =
        (sends[2 * i + 1] - sends[2 * i]) - static_cast<double>(onsets[2 * i + 1] - onset) / 48.0;
    std::printf("program %d: longest silence in the chord %.1f ms, %.1f ms later than the next\n",
                programs[i], static_cast<double>(longest) / 48.0, late);
    if (kTimesHeardAreChecked) {
      EXPECT_LT(longest, 5u * 48) << "program " << programs[i];
      EXPECT_LT(std::fabs(late), 20.0) << "program " << programs[i];
    }
  }
}

// A sound server that holds a new stream back: an idle null sink has rendered up to two seconds of
// silence ahead and puts the stream behind it. The chords after that must not carry the wait:
// from the second chord on, their onsets lie as far apart as they were sent.
TEST(SynthPulseStream, ANewStreamHeldBackByTheServerLeavesNoDelayToTheChordsAfter) {
  ASSERT_TRUE(std::filesystem::exists(kSoundFont));
  TPrivatePulseServer server;  // just started: its sink idles in blocks of two seconds
  ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
  TMonitorRecording recording;
  ASSERT_TRUE(recording.Open());
  auto port =
      std::make_unique<TSendTimes>(std::make_unique<TSynthMidiOutput>(DryThroughPulseAudio()));
  TSendTimes& sendTimes = *port;
  TMidiDevice device(std::move(port), 16);
  ASSERT_TRUE(device.Open()) << device.OpenError();
  device.Channel(0).ProgramChange(kOrgan);
  constexpr int kChords = 8;
  for (int chord = 0; chord < kChords; ++chord) {
    const auto root = static_cast<std::uint8_t>(40 + 5 * chord);
    device.ResetAllChannels();
    for (std::uint8_t note : {root, static_cast<std::uint8_t>(root + 4)}) {
      device.Channel(0).PlayNote(note, 127);
      device.Channel(0).NoteOff(300, note);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  device.Close();
  const std::vector<float> left = recording.Left();
  const std::vector<std::size_t> onsets = Onsets(left);
  // A chord that waited more than a second for the stream is dropped on purpose: the heard ones
  // are the last chords sent. The server holds a stream back for two seconds at most.
  ASSERT_LE(onsets.size(), static_cast<std::size_t>(kChords));
  ASSERT_GE(onsets.size(), static_cast<std::size_t>(kChords - 3)) << "chords heard";
  const int dropped = kChords - static_cast<int>(onsets.size());
  auto noteOn = [](int chord) {
    return 0x007F0090u | static_cast<std::uint32_t>(40 + 5 * chord) << 8;
  };
  // The first chord heard may have waited, and the offset comes down at the next; from that one
  // on, none carries the wait.
  for (std::size_t heard = 1; heard + 1 < onsets.size(); ++heard) {
    const int chord = static_cast<int>(heard) + dropped;
    const double sentApart = sendTimes.Between(noteOn(chord), noteOn(chord + 1));
    const double heardApart = static_cast<double>(onsets[heard + 1] - onsets[heard]) / 48.0;
    std::printf("chords %d and %d: sent %.1f ms apart, heard %.1f ms apart\n", chord, chord + 1,
                sentApart, heardApart);
    if (kTimesHeardAreChecked) {
      EXPECT_NEAR(heardApart, sentApart, 40.0) << "chords " << chord << " and " << chord + 1;
    }
  }
}

}  // namespace
