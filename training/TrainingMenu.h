#pragma once
// A chord menu: title, question count and chords with answer names. Answers are the distinct
// chord names (same answer = SameAnswerName) in order of first appearance. They are worked out
// from the names at the first query after the chords last changed, then kept: a menu of
// thousands of answers answers each query at once.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AnswerIndex.h"
#include "ByteStream.h"

using TChord = std::vector<std::int32_t>;

class TTrainingMenu {
 public:
  // The longest title or chord name a menu may hold, in bytes. The window shows them in lists,
  // buttons, grids and charts, whose text layout a longer one would stall or break: a file that
  // holds a longer one is damaged, and the editor refuses to make one.
  static constexpr std::size_t kMaxTextBytes = 4096;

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
  // LoadFromStream throws EReadError when the stream ends early, a count or length is negative
  // or larger than the bytes left, or a title or name is longer than kMaxTextBytes; the menu is
  // then left as it was.
  void LoadFromStream(TStream& stream);
  // Reads only the chords' answer-free parts, never the answers kept for queries, so a menu
  // that no one changes may be saved on another thread while the GUI thread queries it.
  void SaveToStream(TStream& stream) const;

 private:
  // The answers of the current chords, worked out at the first query after a change.
  const TAnswerIndex& Answers() const;

  std::vector<TChord> Chords;
  std::vector<std::string> ChordNames;
  // Dropped by every change of the chords; shared by copies, which have the same chords.
  mutable std::shared_ptr<const TAnswerIndex> FAnswers;
};

// "でふぉると 6", 30 questions, six triads from ドミソ4 to ミソド4.
std::unique_ptr<TTrainingMenu> MakeDefaultMenu();
