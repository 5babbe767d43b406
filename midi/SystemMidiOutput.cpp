/*
 * Builds the MIDI output from the built-in synthesizer followed by a factory for the RtMidi ports,
 * after keeping JACK from starting a server.
 */
#include <memory>

#include "BuiltInSynth.h"
#include "CombinedMidiOutput.h"
#include "MidiOutput.h"
#include "OnDemandMidiOutput.h"
#include "RtMidiOutput.h"

std::unique_ptr<TMidiOutput> MakeSystemMidiOutput() {
  KeepJackServerStopped();
  std::vector<std::unique_ptr<TMidiOutput>> parts;
  parts.push_back(MakeBuiltInSynthOutput());
  parts.push_back(
      std::make_unique<TOnDemandMidiOutput>([] { return std::make_unique<TRtMidiOutput>(); }));
  return std::make_unique<TCombinedMidiOutput>(std::move(parts));
}
