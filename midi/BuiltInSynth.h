#pragma once
// The built-in synthesizer as the program lists it: always there as "内蔵シンセサイザー", while
// the synthesizer itself, with FluidSynth and its audio libraries, lives in the plug-in
// tonfalo-synth.so and is loaded on the first open. A plug-in that is missing or cannot be
// loaded fails that open with a Japanese text like any other port that cannot be opened.

#include <memory>

#include "MidiOutput.h"

inline constexpr const char* kBuiltInSynthName = "内蔵シンセサイザー";

// The plug-in's file and its entry: a TMidiOutput* made with new, the built-in synthesizer
// with its default options. The entry's name carries the version of this interface.
inline constexpr const char* kSynthPluginFile = "tonfalo-synth.so";
inline constexpr const char* kSynthPluginEntry = "TonfaloNewSynthOutputV1";
using TSynthPluginEntry = TMidiOutput* (*)();

// The port of the built-in synthesizer, loading the plug-in when first opened.
std::unique_ptr<TMidiOutput> MakeBuiltInSynthOutput();
