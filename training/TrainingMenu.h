#pragma once
// A chord menu: title, question count and chords with answer names. Answers are the distinct
// chord names (same answer = SameAnswerName) in order of first appearance, derived on every query.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ByteStream.h"

using TChord = std::vector<std::int32_t>;

class TTrainingMenu {
 public:
  std::string Title;  // CP932; lines separated by CR LF
  std::int32_t QuestionCount = 0;

  void AddChord(std::span<const std::int32_t> notes, const std::string& name);
  std::int32_t ChordCount() const;
  // Chord indices must lie in 0..ChordCount()-1 (the caller's limit).
  const std::string& ChordName(std::int32_t i) const;
  TChord ChordNotes(std::int32_t i) const;

  std::int32_t AnswerCount() const;
  // Throws ERangeError for an answer index outside 0..AnswerCount()-1.
  std::string AnswerName(std::int32_t a) const;
  std::int32_t AnswerOf(std::int32_t i) const;
  // The chords whose name is an exact match of AnswerName(a), in menu order; returns the one
  // at position r mod k. r must be 0 or more.
  TChord PickChordOfAnswer(std::int32_t a, std::int32_t r) const;
  // AnswerOf of every chord at once, in chord order: one walk instead of one per chord.
  std::vector<std::int32_t> AnswersOfChords() const;
  // AnswerName of every answer at once, in answer order.
  std::vector<std::string> AnswerNames() const;

  bool SameAs(const TTrainingMenu& other) const;
  // A deep copy made through the stream form.
  std::unique_ptr<TTrainingMenu> Clone() const;

  // The menu stream form, little-endian, no header:
  //   question count (i32), title length (i32), title bytes, chord count (i32),
  //   per chord: note count (i32), notes (i32 each), name length (i32), name bytes.
  // LoadFromStream throws EReadError when the stream ends early or a count or length is negative
  // or larger than the bytes left; the menu is then left as it was.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  // Answers of chords 0..count-1; introducers (if given) receives the chord that introduced
  // each answer, so its size is the number of answers among those chords.
  std::vector<std::int32_t> DeriveAnswers(std::size_t count,
                                          std::vector<std::int32_t>* introducers) const;

  std::vector<TChord> Chords;
  std::vector<std::string> ChordNames;
};

// "でふぉると 6", 30 questions, six triads from ドミソ4 to ミソド4.
std::unique_ptr<TTrainingMenu> MakeDefaultMenu();
