#pragma once
// Gives FluidSynth a SoundFont one program at a time: each program's presets (in every bank) are
// read as a SoundFont of their own the first time the program is chosen. Together they answer
// every program change as the whole file would, and only the programs in use take memory.
//
// FluidSynth reads them through the file callbacks of a SoundFont loader of its own kind, which
// open names made here (TSoundFontSubset); it opens them again to load a preset's samples when
// the preset is chosen, so a name stays open for this object's life.
//
// Threads: LoadProgram from the thread that applies MIDI messages (the rendering thread, or the
// engine's constructor before any audio).

#include <fluidsynth.h>

#include <bitset>
#include <string>
#include <vector>

#include "SoundFontPresets.h"

class TProgramLoader {
 public:
  // Reads the file's preset structure (see TSoundFontPresets for what it throws).
  explicit TProgramLoader(const std::string& path);
  ~TProgramLoader();
  TProgramLoader(const TProgramLoader&) = delete;
  TProgramLoader& operator=(const TProgramLoader&) = delete;

  // Gives the synthesizer the loader that reads the names made here, before its first SoundFont.
  // The synthesizer owns it; it must be freed before this object.
  void AddLoaderTo(fluid_synth_t* synth, fluid_settings_t* settings);
  // Loads the presets of the program (0..127) unless loaded before, without touching any
  // channel's preset. False when FluidSynth could not read them (it says why in its log).
  bool LoadProgram(fluid_synth_t* synth, int program);
  // The programs loaded so far, ascending (tests).
  std::vector<int> Loaded() const;

 private:
  TSoundFontPresets FPresets;
  std::string FNamePrefix;
  std::bitset<128> FTried;
  std::bitset<128> FLoaded;
  std::vector<std::string> FNames;
};
