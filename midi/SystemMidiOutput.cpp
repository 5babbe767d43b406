#include <future>
#include <memory>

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

TMidiOutputFactory ListSystemMidiOutputAhead() {
  // Changed here, before the thread begins: a change of the environment while another thread
  // reads it is a race.
  KeepJackServerStopped();
  auto ahead = std::make_shared<std::future<std::unique_ptr<TMidiOutput>>>(
      std::async(std::launch::async, MakeSystemMidiOutput));
  return [ahead] { return ahead->valid() ? ahead->get() : MakeSystemMidiOutput(); };
}
