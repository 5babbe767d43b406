/*
 * Finds the two answers that are mixed up most in a score table and turns them into a practice
 * menu. MostConfusedPair adds the two mirrored cells of every pair of answers and keeps the
 * largest sum; MakeConfusionMenu takes such a pair and copies the matching chords out of the
 * source menu.
 */
#include "ConfusionPractice.h"

#include <utility>

#include "Cp932.h"

std::optional<TConfusedPair> MostConfusedPair(const TScoreTable& table) {
  std::optional<TConfusedPair> most;
  const auto n = static_cast<std::int32_t>(table.size());
  // A row may be shorter than the table; a column past its end counts as 0.
  auto cell = [&](std::int32_t asked, std::int32_t given) -> std::int64_t {
    const auto& row = table[static_cast<std::size_t>(asked)];
    return static_cast<std::size_t>(given) < row.size() ? row[static_cast<std::size_t>(given)] : 0;
  };
  for (std::int32_t a = 0; a < n; ++a) {
    for (std::int32_t b = a + 1; b < n; ++b) {
      const std::int64_t sum = cell(a, b) + cell(b, a);
      if (sum <= 0 || (most && sum <= most->Count)) continue;
      TConfusedPair pair{a, b, static_cast<std::int32_t>(sum)};
      // With table[0][2] = 1 and table[2][0] = 3 the pair becomes First 2, Second 0, Count 4.
      if (cell(b, a) > cell(a, b)) std::swap(pair.First, pair.Second);
      most = pair;
    }
  }
  return most;
}

std::unique_ptr<TTrainingMenu> MakeConfusionMenu(const TTrainingMenu& menu,
                                                 const TConfusedPair& pair) {
  auto practice = std::make_unique<TTrainingMenu>();
  practice->Title = Cp932FromUtf8("練習: ") + menu.AnswerName(pair.First) + Cp932FromUtf8("・") +
                    menu.AnswerName(pair.Second);
  practice->QuestionCount = menu.QuestionCount;
  const std::vector<std::int32_t> answerOf = menu.AnswersOfChords();
  for (std::int32_t c = 0; c < menu.ChordCount(); ++c) {
    const std::int32_t answer = answerOf[static_cast<std::size_t>(c)];
    if (answer == pair.First || answer == pair.Second)
      practice->AddChord(menu.ChordNotes(c), menu.ChordName(c));
  }
  return practice;
}
