// The entry of the plug-in tonfalo-synth.so (see BuiltInSynth.h): everything else in it is
// hidden, so it shares nothing with the program but this function.

#include "BuiltInSynth.h"
#include "SynthMidiOutput.h"

extern "C" __attribute__((visibility("default"))) TMidiOutput* TonfaloNewSynthOutputV1() {
  return new TSynthMidiOutput();
}
