// The built-in synthesizer rendered offline (no audio driver) from the small GM SoundFont: a
// chord's spectrum holds its pitches and no others.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "AudioAnalysis.h"
#include "MidiDevice.h"
#include "SynthEngine.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kRate = 48000;

TSynthOptions OfflineOptions() {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {};
  options.SampleRate = kRate;
  options.LatencyMs = 50;
  return options;
}

// Sends the chord's note-ons at time 0 and renders `seconds` of the left channel.
std::vector<float> RenderChord(const std::vector<std::uint8_t>& notes, double seconds) {
  TSynthEngine engine(OfflineOptions());
  for (std::uint8_t note : notes)
    engine.Send(TMidiChannel::MakeShortMessage(0, kNoteOnStatus, note, 100), 0.0);
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> left(frames), right(frames);
  engine.Render(left.data(), right.data(), static_cast<int>(frames));
  return left;
}

// The part after the attack: from 0.15 s for 0.68 s.
std::vector<double> ChordEnergies(const std::vector<std::uint8_t>& notes) {
  const std::vector<float> left = RenderChord(notes, 1.0);
  const std::vector<float> steady(left.begin() + 7200, left.begin() + 7200 + 32768);
  return NoteEnergies(steady, kRate, 24, 108);
}

constexpr double kShare = 0.02;  // a pitch counts from 2 % of the strongest one's energy

class OfflineRender : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kSoundFont)); }
};

TEST_F(OfflineRender, TheChordsSpectrumShowsExactlyItsPitches) {
  const std::vector<double> energies = ChordEnergies({60, 64, 67});
  const std::set<int> strong = StrongNotes(energies, kShare);
  EXPECT_TRUE(SpectrumShowsChord(energies, {60, 64, 67}, kShare))
      << ::testing::PrintToString(strong);
  EXPECT_FALSE(SpectrumShowsChord(energies, {60, 63, 67}, kShare));  // minor third: rejected
  EXPECT_FALSE(SpectrumShowsChord(energies, {60, 64}, kShare));      // G is heard too
  EXPECT_FALSE(SpectrumShowsChord(energies, {60, 64, 67, 71}, kShare));
}

TEST_F(OfflineRender, AMinorChordIsTellableFromTheMajorOne) {
  const std::vector<double> energies = ChordEnergies({60, 63, 67});
  EXPECT_TRUE(SpectrumShowsChord(energies, {60, 63, 67}, kShare))
      << ::testing::PrintToString(StrongNotes(energies, kShare));
  EXPECT_FALSE(SpectrumShowsChord(energies, {60, 64, 67}, kShare));
}

TEST_F(OfflineRender, SilenceBeforeTheLatencyAndAfterAllSoundOff) {
  TSynthEngine engine(OfflineOptions());
  engine.Send(TMidiChannel::MakeShortMessage(0, kNoteOnStatus, 60, 127), 0.0);
  engine.Send(TMidiChannel::MakeShortMessage(0, kControlChangeStatus, kAllSoundOff, 0), 400.0);
  std::vector<float> left(48000), right(48000);
  engine.Render(left.data(), right.data(), 48000);
  const std::vector<double> rms = Envelope(left, 480);  // 10 ms windows
  EXPECT_LT(rms[3], 1e-6);                              // 30-40 ms: before the 50 ms latency
  EXPECT_GT(rms[20], 1e-3);                             // 200 ms: sounding
  EXPECT_LT(rms[60], 0.05 * rms[20]);  // 600 ms: All Sound Off at 450 ms cut it (reverb
                                       // tail only)
}

TEST(SynthEngineErrors, AMissingSoundFontIsAReadableError) {
  TSynthOptions options = OfflineOptions();
  options.SoundFont = "/nonexistent/none.sf2";
  try {
    TSynthEngine engine(options);
    FAIL() << "created without a SoundFont";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/none.sf2"), std::string::npos);
  }
}

}  // namespace
