#pragma once
// One test of one menu: its questions, the answers given and the menu they were drawn from.

#include <cstdint>
#include <memory>
#include <vector>

#include "ByteStream.h"
#include "MenuPool.h"
#include "QuestionList.h"
#include "TrainingMenu.h"

class TTestRecord {
 public:
  // Tests of up to this many questions are drawn whole by Prepare; a longer one is drawn one
  // question at a time as the trainer reaches it (DrawNext), so it holds only what was asked.
  static constexpr std::int32_t kDrawnAtOnce = 1000;

  // Clones the menu and, for a test of up to kDrawnAtOnce questions, sizes the questions to its
  // QuestionCount and draws each ChordIndex with RandomInt(ChordCount); a longer test starts
  // with no question drawn. Throws ERangeError for a negative question count, and for questions
  // but no chords, before anything changes.
  void Prepare(const TTrainingMenu& menu);
  // Draws one more question when fewer than QuestionCount are held.
  void DrawNext();
  std::unique_ptr<TTestRecord> Clone() const;

  // The menu copy's QuestionCount (0 without a menu), not the number of questions held.
  std::int32_t QuestionCount() const;
  // The number of questions actually held.
  std::int32_t ItemCount() const;
  // Question indices must lie in 0..ItemCount()-1 (the caller's limit).
  std::int32_t ChordOf(std::int32_t i) const;
  std::int32_t CorrectAnswer(std::int32_t i) const;
  std::int32_t GivenAnswer(std::int32_t i) const;
  void SetGivenAnswer(std::int32_t i, std::int32_t answer);
  // nullptr in a new record.
  const TTrainingMenu* Menu() const { return FMenu.get(); }
  // The menu is never changed once the record has it, so records may share it.
  const std::shared_ptr<const TTrainingMenu>& SharedMenu() const { return FMenu; }
  // Replaces the menu by the pool's menu of the same stream form.
  void ShareMenu(TMenuPool& pool);

  // The test record stream form: question count (i32), per question ChordIndex and Given
  // (i32 each), then the menu in its stream form. LoadFromStream throws EReadError on a short
  // or hostile stream; the record is then left as it was. With a pool, the menu read is the
  // pool's menu of those bytes.
  void LoadFromStream(TStream& stream, TMenuPool* pool = nullptr);
  void SaveToStream(TStream& stream) const;
  // The first two fields of the stream form: the question count and the questions.
  void SaveQuestionsToStream(TStream& stream) const;

 private:
  TQuestionList FItems;
  std::shared_ptr<const TTrainingMenu> FMenu;
};
