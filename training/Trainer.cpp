#include "Trainer.h"

void TTrainer::Start(const TTrainingMenu& menu) {
  FRecord.Prepare(menu);
  FPosition = -3;
}

TChord TTrainer::CurrentNotes() const {
  if (FPosition < 0 || FPosition >= FRecord.ItemCount()) return {};
  return FRecord.Menu()->ChordNotes(FRecord.ChordOf(FPosition));
}

std::int32_t TTrainer::CorrectAnswer() const {
  if (FPosition < 0 || FPosition >= FRecord.ItemCount()) return -1;
  return FRecord.CorrectAnswer(FPosition);
}

bool TTrainer::Advance(std::int32_t answer) {
  // Once finished there is no question to store an answer in; the trainer stays finished.
  if (FPosition >= FRecord.QuestionCount()) return true;
  if (FPosition >= 0) FRecord.SetGivenAnswer(FPosition, answer);
  ++FPosition;
  if (FPosition >= FRecord.ItemCount()) FRecord.DrawNext();
  return FPosition >= FRecord.QuestionCount();
}
