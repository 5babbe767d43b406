// Loudness of the built-in synthesizer, rendered offline from the General MIDI SoundFont: the
// piano is loud enough, no program clips, and the learner's volume scales the sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "SynthEngine.h"
#include "SynthLimiter.h"
#include "MidiDevice.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kRate = 48000;

double Dbfs(double peak) { return 20.0 * std::log10(std::max(peak, 1e-12)); }

struct TRendered {
  double Peak = 0;  // after the limiter and the volume: what the learner hears
};

// A triad at velocity 127 on a program of channel 0, held for `seconds`.
TRendered RenderTriad(int program, std::shared_ptr<std::atomic<int>> volume = nullptr,
                      double seconds = 1.5) {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {};
  options.SampleRate = kRate;
  options.LatencyMs = 10;
  options.Volume = std::move(volume);
  TSynthEngine engine(options);
  engine.Send(TMidiChannel::MakeShortMessage(0, kProgramChangeStatus,
                                             static_cast<std::uint8_t>(program), 0),
              0.0);
  for (std::uint8_t note : {60, 64, 67})
    engine.Send(TMidiChannel::MakeShortMessage(0, kNoteOnStatus, note, 127), 0.0);
  TRendered result;
  constexpr int kBlock = 4800;
  std::vector<float> left(kBlock), right(kBlock);
  for (int done = 0; done < static_cast<int>(seconds * kRate); done += kBlock) {
    engine.Render(left.data(), right.data(), kBlock);
    for (int i = 0; i < kBlock; ++i)
      result.Peak = std::max<double>({result.Peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  return result;
}

// The synthesizer's own peak for the same triad, without the limiter.
double RawPeakOf(int program, double seconds = 1.5) {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {};
  options.SampleRate = kRate;
  TSynthEngine engine(options);
  fluid_synth_t* synth = engine.Synth();
  fluid_synth_program_change(synth, 0, program);
  for (int note : {60, 64, 67}) fluid_synth_noteon(synth, 0, note, 127);
  double peak = 0;
  constexpr int kBlock = 4800;
  std::vector<float> left(kBlock), right(kBlock);
  for (int done = 0; done < static_cast<int>(seconds * kRate); done += kBlock) {
    fluid_synth_write_float(synth, kBlock, left.data(), 0, 1, right.data(), 0, 1);
    for (int i = 0; i < kBlock; ++i)
      peak = std::max<double>({peak, std::fabs(left[i]), std::fabs(right[i])});
  }
  return peak;
}

class Loudness : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kSoundFont)); }
};

TEST_F(Loudness, APianoTriadAtFullVelocityPeaksBetweenMinus6AndMinus3Dbfs) {
  const double peak = Dbfs(RenderTriad(0).Peak);
  std::printf("piano triad, velocity 127: peak %.2f dBFS\n", peak);
  EXPECT_GE(peak, -6.0);
  EXPECT_LE(peak, -3.0);
}

TEST_F(Loudness, NoProgramClips) {
  double worst = 0, worstRaw = 0;
  int worstProgram = -1, worstRawProgram = -1, limited = 0;
  for (int program = 0; program < 128; ++program) {
    const double peak = RenderTriad(program).Peak;
    const double raw = RawPeakOf(program);
    EXPECT_LE(peak, TSynthLimiter::kCeiling + 1e-4) << "program " << program;
    if (raw > TSynthLimiter::kCeiling) ++limited;
    if (peak > worst) worst = peak, worstProgram = program;
    if (raw > worstRaw) worstRaw = raw, worstRawProgram = program;
  }
  std::printf(
      "loudest program %d at %.2f dBFS; unlimited, program %d would peak at %.2f dBFS; the "
      "limiter acts on %d of 128 programs\n",
      worstProgram, Dbfs(worst), worstRawProgram, Dbfs(worstRaw), limited);
  EXPECT_GT(worstRaw, 1.0);  // without the limiter some program would clip: it is needed
}

TEST_F(Loudness, TheVolumeScalesTheSound) {
  auto volume = std::make_shared<std::atomic<int>>(100);
  const double full = RenderTriad(0, volume).Peak;
  volume->store(50);
  EXPECT_NEAR(RenderTriad(0, volume).Peak, full / 2, full * 0.01);
  volume->store(0);
  EXPECT_EQ(RenderTriad(0, volume).Peak, 0.0);
}

TEST(Limiter, KeepsALoudSoundUnderTheCeilingAndLeavesAQuietOneAlone) {
  TSynthLimiter limiter(kRate, nullptr);
  const std::size_t delay = limiter.LookAheadFrames();
  std::vector<float> left(9600), right(9600), quiet(9600);
  for (std::size_t i = 0; i < left.size(); ++i) {
    quiet[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / kRate));
    left[i] = right[i] = i < 4800 ? quiet[i] : 8 * quiet[i];  // 24 dB louder after 100 ms
  }
  limiter.Process(left.data(), right.data(), static_cast<int>(left.size()));
  for (std::size_t i = delay; i < 4800; ++i) ASSERT_FLOAT_EQ(left[i], quiet[i - delay]) << i;
  float peak = 0;
  for (float sample : left) peak = std::max(peak, std::fabs(sample));
  EXPECT_LE(peak, TSynthLimiter::kCeiling);
  EXPECT_GT(peak, 0.8f * TSynthLimiter::kCeiling);  // limited, not silenced
}

TEST(Limiter, TheVolumeIsClampedToItsRange) {
  auto volume = std::make_shared<std::atomic<int>>(100);
  TSynthLimiter limiter(kRate, volume);
  limiter.SetVolume(150);
  EXPECT_EQ(limiter.Volume(), 100);
  limiter.SetVolume(-5);
  EXPECT_EQ(limiter.Volume(), 0);
  EXPECT_EQ(volume->load(), 0);  // shared with whoever set it
}

}  // namespace
