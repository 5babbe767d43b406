#pragma once
// The chord lists of the authoring tabs, as CP932 lines in the editor's chord line form.

#include <cstdint>
#include <string>
#include <vector>

// While value is negative, add divisor; then value mod divisor (0..divisor-1), computed in one
// step. Throws ERangeError for a divisor of 0 or less, for which that loop would never end.
std::int32_t PositiveMod(std::int32_t value, std::int32_t divisor);

std::vector<std::string> SingleNoteLines();         // "たんおん", 36 lines
std::vector<std::string> TriadLines(bool fromTop);  // "わおんのとっぷ"/"るーと", 288
std::vector<std::string> StudyChordLines();         // "学習用和音", 7 lines
std::vector<std::string> InversionLines();          // "CFGの転回形", 50 lines
// "メジャーコード" between lowest and highest from root. Computed in 64 bits, so any 32-bit
// limits are safe; the root walks at most 1000 octaves (so at most 3000 lines), which bounds the
// list for limits near the ends of the integer range and leaves every playable range untouched.
std::vector<std::string> MajorChordLines(std::int32_t lowest, std::int32_t highest,
                                         std::int32_t root);
