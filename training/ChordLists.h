#pragma once
// The chord lists of the authoring tabs, as CP932 lines in the editor's chord line form.

#include <cstdint>
#include <string>
#include <vector>

// While value is negative, add divisor; then value mod divisor.
std::int32_t PositiveMod(std::int32_t value, std::int32_t divisor);

std::vector<std::string> SingleNoteLines();                   // "たんおん", 36 lines
std::vector<std::string> TriadLines(bool fromTop);            // "わおんのとっぷ"/"るーと", 288
std::vector<std::string> StudyChordLines();                   // "学習用和音", 7 lines
std::vector<std::string> InversionLines();                    // "CFGの転回形", 50 lines
// "メジャーコード" between lowest and highest from root; ends for any 32-bit limits.
std::vector<std::string> MajorChordLines(std::int32_t lowest, std::int32_t highest,
                                         std::int32_t root);
