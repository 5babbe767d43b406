#pragma once
// The answers of a list of chord names, worked out in one pass: each name is decoded and case
// folded once, and the folded texts are hashed, so a menu of thousands of answers costs one
// pass instead of one comparison per pair of names.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TAnswerIndex {
  std::vector<std::int32_t> Of;           // Of[chord]: the chord's answer
  std::vector<std::int32_t> Introducers;  // Introducers[answer]: the chord that introduced it
  // ExactChords[answer]: the chords whose name is byte for byte the answer's name, in order.
  std::vector<std::vector<std::int32_t>> ExactChords;
};

// Names that are equal under Unicode default case folding of their decoded text are one answer
// (the same rule as SameAnswerName); answers are numbered in order of first appearance.
TAnswerIndex BuildAnswerIndex(std::span<const std::string> names);
