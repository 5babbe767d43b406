#include "HistoryNumbers.h"

#include <algorithm>
#include <unordered_map>

namespace {

// SameAs with the reference first; a record without a menu matches only another such record.
// The history shares one menu among records whose menus are the same, so one object is a match
// at once.
bool SameMenu(const TTrainingMenu* reference, const TTrainingMenu* other) {
  if (reference == other) return true;
  if (reference == nullptr || other == nullptr) return false;
  return reference->SameAs(*other);
}

}  // namespace

std::vector<std::int32_t> MenuNumbers(const TRecordManager& records) {
  // The history's records share one menu object per distinct menu, and menus that are SameAs
  // each other have the same stream form, so one object is one number.
  const std::int32_t count = records.Count();
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(count));
  std::unordered_map<const TTrainingMenu*, std::int32_t> numberOf;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    const auto next = static_cast<std::int32_t>(numberOf.size()) + 1;
    const auto found = numberOf.try_emplace(records.Items(i).Menu(), next).first;
    numbers[static_cast<std::size_t>(i)] = found->second;
  }
  return numbers;
}

TAnswerMap MapAnswers(const TTrainingMenu& menu) {
  return {menu.AnswersOfChords(), menu.AnswerNames()};
}

TSelectionScore ScoreEntries(const TRecordManager& records, std::span<const std::int32_t> entries) {
  TSelectionScore score;
  if (entries.empty()) return score;

  score.Reference = entries.front();
  const TTrainingMenu* reference = records.Items(score.Reference).Menu();
  if (reference != nullptr) score.Answers = MapAnswers(*reference);
  const auto n = static_cast<std::int32_t>(score.Answers.Names.size());
  const auto chords = static_cast<std::int32_t>(score.Answers.Of.size());
  score.Table = NewScoreTable(n);

  for (std::int32_t entry : entries) {
    const TTestRecord& record = records.Items(entry);
    if (entry != score.Reference && !SameMenu(reference, record.Menu())) {
      score = TSelectionScore{};
      score.Kind = TSelectionScore::TKind::Mixed;
      return score;
    }
    // Every selected menu is SameAs the reference, so the reference's answers fit it too.
    const std::int32_t questions = std::min(record.QuestionCount(), record.ItemCount());
    for (std::int32_t q = 0; q < questions; ++q) {
      const std::int32_t chord = record.ChordOf(q);
      const std::int32_t given = record.GivenAnswer(q);
      if (chord < 0 || chord >= chords || given < 0 || given >= n) continue;
      ++score.Table[static_cast<std::size_t>(score.Answers.Of[static_cast<std::size_t>(chord)])]
                   [static_cast<std::size_t>(given)];
    }
  }
  score.Kind = TSelectionScore::TKind::Table;
  return score;
}
