#pragma once
// Where the built-in synthesizer finds its General MIDI SoundFont, and how loud the programs of
// the fonts we know sound next to each other.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The places tried, in order: the distribution's default GM SoundFont (sf2, then sf3), then the
// two common GM SoundFonts by name.
const std::vector<std::string>& GeneralMidiSoundFontCandidates();
// The first candidate that exists as a file (following links); empty when none does.
std::string FindSoundFont(const std::vector<std::string>& candidates);

// For each General MIDI program of the SoundFont at `path`, the centibels the built-in
// synthesizer makes it louder (negative: quieter) so that a velocity-127 triad has the piano's
// RMS over its first second, limiter included, as midi/bench/synth_loudness_table measures.
// Known for the distribution's default fonts, recognised by file name and size (links
// followed); empty for any other file.
using TProgramGains = std::array<std::int16_t, 128>;
std::optional<TProgramGains> KnownProgramGains(const std::string& path);
