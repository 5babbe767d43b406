#pragma once
// What OnsetAndRelease reads for a triad rendered offline with its release exactly 300 ms after
// its onset: the measurement's own reading of a known interval, for the same SoundFont and
// effects. Shared by the timing tests and the recording script's player.

#include "AudioAnalysis.h"
#include "SynthEngine.h"

// The onset-to-release OnsetAndRelease measures for program's triad C4 E4 G4 at velocity, held
// for exactly 300 ms, rendered with options (its audio output left out).
inline double MeasuredGapOfAnExact300(TSynthOptions options, int program, int velocity) {
  options.AudioDrivers = {};
  TSynthEngine engine(options);
  fluid_synth_t* synth = engine.Synth();
  std::vector<float> left;
  auto render = [&](int frames) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    engine.Render(l.data(), r.data(), frames);
    left.insert(left.end(), l.begin(), l.end());
  };
  fluid_synth_program_change(synth, 0, program);
  render(4800);
  for (int note : {60, 64, 67}) fluid_synth_noteon(synth, 0, note, velocity);
  render(14400);  // 300 ms at 48 kHz, a whole number of FluidSynth's 64-frame blocks
  for (int note : {60, 64, 67}) fluid_synth_noteoff(synth, 0, note);
  render(48000);
  const auto [onset, release] = OnsetAndRelease(left);
  return release - onset;
}
