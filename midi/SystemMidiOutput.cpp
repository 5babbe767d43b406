#include "BuiltInSynth.h"
#include "CombinedMidiOutput.h"
#include "MidiOutput.h"
#include "RtMidiOutput.h"

std::unique_ptr<TMidiOutput> MakeSystemMidiOutput() {
  std::vector<std::unique_ptr<TMidiOutput>> parts;
  parts.push_back(MakeBuiltInSynthOutput());
  parts.push_back(std::make_unique<TRtMidiOutput>());
  return std::make_unique<TCombinedMidiOutput>(std::move(parts));
}
