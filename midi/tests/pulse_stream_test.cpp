// The built-in synthesizer's PulseAudio stream, played into a private PulseAudio daemon's null
// sink and recorded from its monitor: what is rendered is what the sound server plays, a server
// that is missing is a failure with its reason, and one that goes away ends the stream.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "AudioAnalysis.h"
#include "MidiDevice.h"
#include "PulseServer.h"
#include "PulseStream.h"
#include "SynthMidiOutput.h"

namespace {

// A sine of `hz` at `amplitude` on both channels.
TPulseStream::TRender Sine(double hz, float amplitude) {
  return [hz, amplitude, phase = 0.0](float* left, float* right, int frames) mutable {
    for (int i = 0; i < frames; ++i) {
      left[i] = right[i] = amplitude * static_cast<float>(std::sin(phase));
      phase = std::fmod(phase + 2 * std::numbers::pi * hz / kPulseRate, 2 * std::numbers::pi);
    }
  };
}

template <class Condition>
bool WaitFor(Condition done, std::chrono::seconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The first sample past the silence before the sound.
std::size_t SoundStart(const std::vector<float>& samples) {
  std::size_t i = 0;
  while (i < samples.size() && std::fabs(samples[i]) < 0.01f) ++i;
  return i;
}

}  // namespace

TEST(PulseStreamTest, TheServerPlaysWhatIsRendered) {
  TPrivatePulseServer server;
  ASSERT_TRUE(server.Ready()) << "pulseaudio did not start";
  TMonitorRecording recording;
  ASSERT_TRUE(recording.Open());
  constexpr std::size_t kSecond = kPulseRate;
  {
    TPulseStream stream(Sine(440.0, 0.25f), kPulseRate, 100, 256);
    stream.Start();
    ASSERT_TRUE(WaitFor(
        [&] {
          const std::vector<float> left = recording.Left();
          return SoundStart(left) + kSecond < left.size();
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(stream.Failed());
  }
  const std::vector<float> left = recording.Left();
  // Half a second from 0.2 s after the sound began: A4 at the level rendered.
  const std::size_t from = SoundStart(left) + kSecond / 5;
  const std::vector<float> piece(left.begin() + static_cast<std::ptrdiff_t>(from),
                                 left.begin() + static_cast<std::ptrdiff_t>(from + kSecond / 2));
  const std::vector<double> energies = NoteEnergies(piece, kPulseRate, 36, 96);
  EXPECT_EQ(StrongNotes(energies, 0.1), std::set<int>{69});
  double sum = 0;
  for (float s : piece) sum += double{s} * s;
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(piece.size())), 0.25 / std::numbers::sqrt2, 0.02);
}

TEST(PulseStreamTest, NoServerIsAFailureThatSaysWhy) {
  TPrivatePulseServer server;  // its own folder and variables, then the server gone
  ASSERT_TRUE(server.Ready());
  server.Kill();
  try {
    TPulseStream stream(Sine(440.0, 0.25f), kPulseRate, 100, 256);
    FAIL() << "connected";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("PulseAudio のサウンドサーバーにつながりません（", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("PulseAudio のサウンドサーバーにつながりません（）").size())
        << text;
  }
}

TEST(PulseStreamTest, AServerThatGoesAwayEndsTheStreamAndIsTold) {
  TPrivatePulseServer server;
  ASSERT_TRUE(server.Ready());
  TPulseStream stream(Sine(440.0, 0.25f), kPulseRate, 100, 256);
  stream.Start();
  EXPECT_FALSE(stream.Failed());
  EXPECT_EQ(stream.FailReason(), "");
  server.Kill();
  EXPECT_TRUE(WaitFor([&] { return stream.Failed(); }, std::chrono::seconds(30)));
  EXPECT_EQ(stream.FailReason().rfind("PulseAudio のサウンドサーバーとの接続が切れました（", 0), 0u)
      << stream.FailReason();
}

// The built-in synthesizer as the window's device sees it: a sound server that goes away while
// it plays makes the open device lost, saying so; one missing at the open is named as the reason,
// not the fallback driver that failed after it.
TEST(PulseStreamTest, TheSynthesizerTellsItsSoundServerIsGone) {
  TPrivatePulseServer server;
  ASSERT_TRUE(server.Ready());
  TSynthOptions options;
  options.AudioDrivers = {"pulseaudio", "alsa"};
  options.TextSettings = {{"audio.alsa.device", "tonfalo_no_such_device"}};
  options.OpenTimeout = std::chrono::seconds(30);
  TMidiDevice device(std::make_unique<TSynthMidiOutput>(options), 16);
  ASSERT_TRUE(device.Open()) << device.OpenError();
  EXPECT_EQ(device.Lost(), "");
  server.Kill();
  EXPECT_TRUE(WaitFor([&] { return !device.Lost().empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(device.Lost().rfind("PulseAudio のサウンドサーバーとの接続が切れました（", 0), 0u)
      << device.Lost();
  EXPECT_TRUE(device.IsOpen());

  // The next note tries the server again: still gone, and said so.
  device.Channel(0).PlayNote(60, 100);
  EXPECT_TRUE(WaitFor(
      [&] { return device.Lost().find("サウンドサーバーにつながりません") != std::string::npos; },
      std::chrono::seconds(30)))
      << device.Lost();

  device.Close();
  EXPECT_EQ(device.Lost(), "");
  EXPECT_FALSE(device.Open());
  EXPECT_NE(device.OpenError().find("PulseAudio のサウンドサーバーにつながりません（"),
            std::string::npos)
      << device.OpenError();
}
