#pragma once
// The trainer: steps through one test record, a lead-in of three steps and then one question
// after another, storing the answers given.

#include <cstdint>

#include "TestRecord.h"

class TTrainer {
 public:
  // Prepare, then position -3. On failure the position is unchanged.
  void Start(const TTrainingMenu& menu);
  // Empty in the lead-in and once finished; else the notes of the current question's chord.
  TChord CurrentNotes() const;
  // -1 in the lead-in and once finished.
  std::int32_t CorrectAnswer() const;
  // Stores the answer at a question (ignored in the lead-in), steps on, draws the question
  // reached if it is not drawn yet, and returns whether the new position is at or past the
  // question count.
  bool Advance(std::int32_t answer);
  // nullptr until the first Start.
  const TTrainingMenu* Menu() const { return FRecord.Menu(); }
  std::int32_t Position() const { return FPosition; }
  const TTestRecord& Record() const { return FRecord; }

 private:
  std::int32_t FPosition = 0;
  TTestRecord FRecord;
};
