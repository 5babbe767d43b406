// Measures how much louder or quieter each General MIDI program of a SoundFont must be made to
// sound as loud as the piano, and prints the table midi/synth/SoundFontPath.cpp keeps for it
// (not a test: run by hand when a distribution's default SoundFont changes; synth_loudness_test
// says when it has).
//
//   synth_loudness_table [SOUNDFONT]   (default: the one the built-in synthesizer finds)
//
// The level of a program: the RMS, both channels, of a C major triad (C4 E4 G4) at velocity 127
// over its first second, as the built-in synthesizer renders it (reverb, chorus and limiter).
// The limiter squeezes sharp attacks, so the gains are found by a few rounds of measuring.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MidiDevice.h"
#include "SoundFontPath.h"
#include "SynthEngine.h"

namespace {

constexpr int kRate = 48000;

double TriadDb(const std::string& font, const TProgramGains& gains, int program) {
  TSynthOptions options;
  options.SoundFont = font;
  options.AudioDrivers = {};
  options.SampleRate = kRate;
  options.LatencyMs = 10;
  options.ProgramGains = gains;
  TSynthEngine engine(options);
  engine.Send(TMidiChannel::MakeShortMessage(0, kProgramChangeStatus,
                                             static_cast<std::uint8_t>(program), 0),
              0.0);
  for (std::uint8_t note : {60, 64, 67})
    engine.Send(TMidiChannel::MakeShortMessage(0, kNoteOnStatus, note, 127), 0.0);
  std::vector<float> left(kRate + 480), right(kRate + 480);
  engine.Render(left.data(), right.data(), kRate + 480);
  double sum = 0;
  for (int i = 480; i < kRate + 480; ++i)  // a second from the onset, 10 ms in
    sum += double{left[i]} * left[i] + double{right[i]} * right[i];
  return 10.0 * std::log10(std::max(sum / (2.0 * kRate), 1e-20));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : FindSoundFont(GeneralMidiSoundFontCandidates());
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(path, error);
  if (path.empty() || error) {
    std::fprintf(stderr, "no SoundFont (%s)\n", path.c_str());
    return 1;
  }
  TProgramGains gains{};
  for (int round = 0; round < 6; ++round) {
    const double piano = TriadDb(path, gains, 0);
    double worst = 0;
    for (int program = 1; program < 128; ++program) {
      const double short_ = piano - TriadDb(path, gains, program);
      worst = std::max(worst, std::fabs(short_));
      gains[static_cast<std::size_t>(program)] = static_cast<std::int16_t>(std::clamp<long>(
          gains[static_cast<std::size_t>(program)] + std::lround(10.0 * short_), -960, 300));
    }
    std::fprintf(stderr, "round %d: farthest from the piano %.1f dB\n", round, worst);
  }
  std::printf("    {\"%s\", %ju, {", file.filename().c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(file)));
  for (std::size_t program = 0; program < gains.size(); ++program)
    std::printf("%s%d", program == 0 ? "" : ", ", gains[program]);
  std::printf("}},\n");
  return 0;
}
