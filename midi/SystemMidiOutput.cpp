#include "CombinedMidiOutput.h"
#include "MidiOutput.h"
#include "RtMidiOutput.h"
#include "SynthMidiOutput.h"

std::unique_ptr<TMidiOutput> MakeSystemMidiOutput() {
  std::vector<std::unique_ptr<TMidiOutput>> parts;
  parts.push_back(std::make_unique<TSynthMidiOutput>());
  parts.push_back(std::make_unique<TRtMidiOutput>());
  return std::make_unique<TCombinedMidiOutput>(std::move(parts));
}
