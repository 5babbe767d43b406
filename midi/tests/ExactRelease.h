#pragma once
// What OnsetAndRelease reads for a chord rendered offline with its release exactly 300 ms after
// its onset: the measurement's own reading of a known interval, for the same SoundFont, effects
// and notes. Shared by the timing tests and the recording script's player. The reading depends
// on the notes: how their partials beat against each other moves the level the release is read
// against by several milliseconds, so a chord is calibrated with its own notes and velocities.

#include <utility>
#include <vector>

#include "AudioAnalysis.h"
#include "MidiDevice.h"
#include "SynthEngine.h"

// The onset-to-release OnsetAndRelease measures for program's chord of notes (key, velocity),
// held for exactly 300 ms, rendered with options (its audio output left out).
inline double MeasuredGapOfAnExact300(TSynthOptions options, int program,
                                      const std::vector<std::pair<int, int>>& notes) {
  options.AudioDrivers = {};
  TSynthEngine engine(options);
  fluid_synth_t* synth = engine.Synth();
  std::vector<float> left;
  auto render = [&](int frames) {
    std::vector<float> l(static_cast<std::size_t>(frames)), r(l.size());
    engine.Render(l.data(), r.data(), frames);
    left.insert(left.end(), l.begin(), l.end());
  };
  // Through the engine, which reads the program's presets and sets its level as it plays.
  engine.Send(TMidiChannel::MakeShortMessage(0, kProgramChangeStatus,
                                             static_cast<std::uint8_t>(program), 0),
              0.0);
  do render(4800);
  while (!engine.PendingPlaces().empty());
  for (const auto& [key, velocity] : notes) fluid_synth_noteon(synth, 0, key, velocity);
  render(14400);  // 300 ms at 48 kHz, a whole number of FluidSynth's 64-frame blocks
  for (const auto& [key, velocity] : notes) fluid_synth_noteoff(synth, 0, key);
  render(48000);
  const auto [onset, release] = OnsetAndRelease(left);
  return release - onset;
}

// The same for the triad C4 E4 G4, every note at velocity.
inline double MeasuredGapOfAnExact300(TSynthOptions options, int program, int velocity) {
  return MeasuredGapOfAnExact300(std::move(options), program,
                                 {{60, velocity}, {64, velocity}, {67, velocity}});
}
