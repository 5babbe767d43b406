#pragma once
// The menu editor's text form of a menu: one chord line "60, 64, 67 : ドミソ4" per chord.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TrainingMenu.h"

// True when the byte at pos is not the lead byte of a CP932 double-byte character
// (81-9F or E0-FC followed by 40-FC).
bool IsSingleByteChar(const std::string& text, std::size_t pos);

struct TMenuLine {
  TChord Notes;
  std::string Name;  // CP932, taken unchanged
  bool IsChord() const { return !Notes.empty() && !Name.empty(); }
};

// Reads one line by the menu line grammar. Throws EConvertError when a digit run does not fit
// in 32 signed bits.
TMenuLine ParseMenuLine(const std::string& line);

// The chord line the editor shows for chord i: notes joined by ", ", then " : ", then the name.
std::string FormatMenuLine(const TTrainingMenu& menu, std::int32_t i);

// Builds the menu the editor adds from its three boxes (CP932 texts; title lines separated by
// CR LF). Throws EConvertError for a question count or a note that is no 32-bit integer, and
// ERangeError for a title or chord name longer than TTrainingMenu::kMaxTextBytes; returns nullptr
// when no line yields a chord.
std::unique_ptr<TTrainingMenu> BuildMenuFromText(const std::string& questionCount,
                                                 const std::string& title,
                                                 const std::vector<std::string>& chordLines);
