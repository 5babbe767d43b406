#pragma once
// Where the built-in synthesizer finds its General MIDI SoundFont.

#include <string>
#include <vector>

// The places tried, in order: the distribution's default GM SoundFont (sf2, then sf3), then the
// two common GM SoundFonts by name.
const std::vector<std::string>& GeneralMidiSoundFontCandidates();
// The first candidate that exists as a file (following links); empty when none does.
std::string FindSoundFont(const std::vector<std::string>& candidates);
