// Loudness of the built-in synthesizer, rendered offline from the General MIDI SoundFont: the
// piano is loud enough, every program sounds as loud as the piano, no program clips, and the
// learner's volume scales the sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "MidiDevice.h"
#include "SynthEngine.h"
#include "SynthLimiter.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kRate = 48000;

double Dbfs(double peak) { return 20.0 * std::log10(std::max(peak, 1e-12)); }

struct TRendered {
  double Peak = 0;  // after the limiter and the volume: what the learner hears
  double Rms = 0;   // the same, over the first second, both channels
  double PeakBeforeLimiter = 0;
};

// A triad at velocity 127 on a program of channel 0, held for `seconds`, sent to the engine as
// the sender sends it. Rendered as the engine renders; also, apart, before the limiter.
TRendered RenderTriad(int program, std::shared_ptr<std::atomic<int>> volume = nullptr,
                      double seconds = 1.5) {
  TSynthOptions options;
  options.SoundFont = kSoundFont;
  options.AudioDrivers = {};
  options.SampleRate = kRate;
  options.LatencyMs = 10;
  options.Volume = std::move(volume);
  TRendered result;
  for (const bool limited : {true, false}) {
    TSynthEngine engine(options);
    engine.Send(TMidiChannel::MakeShortMessage(0, kProgramChangeStatus,
                                               static_cast<std::uint8_t>(program), 0),
                0.0);
    for (std::uint8_t note : {60, 64, 67})
      engine.Send(TMidiChannel::MakeShortMessage(0, kNoteOnStatus, note, 127), 0.0);
    constexpr int kBlock = 4800;
    std::vector<float> left(kBlock), right(kBlock);
    double sum = 0;
    for (int done = 0; done < static_cast<int>(seconds * kRate); done += kBlock) {
      if (limited) {
        engine.Render(left.data(), right.data(), kBlock);
      } else {
        engine.RenderBeforeLimiter(left.data(), right.data(), kBlock);
      }
      for (int i = 0; i < kBlock; ++i) {
        const double peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        (limited ? result.Peak : result.PeakBeforeLimiter) =
            std::max(limited ? result.Peak : result.PeakBeforeLimiter, peak);
        if (done + i >= 10 * 48 && done + i < kRate + 10 * 48)  // a second from the onset
          sum += double{left[i]} * left[i] + double{right[i]} * right[i];
      }
    }
    if (limited) result.Rms = std::sqrt(sum / (2.0 * kRate));
  }
  return result;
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

// Each program's triad as loud as the piano's (within 3 dB RMS), none over the limiter's ceiling;
// the piano never reaches the limiter, programs with sharp attacks do.
TEST_F(Loudness, EveryProgramSoundsAsLoudAsThePianoAndNoneClips) {
  const TRendered piano = RenderTriad(0);
  EXPECT_LT(piano.PeakBeforeLimiter, TSynthLimiter::kCeiling);
  double quietest = 0, loudest = 0, worstRaw = 0;
  int limited = 0;
  for (int program = 0; program < 128; ++program) {
    const TRendered rendered = program == 0 ? piano : RenderTriad(program);
    const double db = 20.0 * std::log10(rendered.Rms / piano.Rms);
    EXPECT_NEAR(db, 0.0, 3.0) << "program " << program;
    EXPECT_LE(rendered.Peak, TSynthLimiter::kCeiling + 1e-4) << "program " << program;
    quietest = std::min(quietest, db);
    loudest = std::max(loudest, db);
    worstRaw = std::max(worstRaw, rendered.PeakBeforeLimiter);
    if (rendered.PeakBeforeLimiter > TSynthLimiter::kCeiling) ++limited;
  }
  std::printf(
      "velocity-127 triads next to the piano: %.1f to %+.1f dB RMS; the limiter acts on %d of "
      "128 programs, the sharpest would peak at %.2f dBFS\n",
      quietest, loudest, limited, Dbfs(worstRaw));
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
