#pragma once
// A practice menu of the two answers a learner confuses most often in some tests of one menu.

#include <cstdint>
#include <memory>
#include <optional>

#include "ScoreTable.h"
#include "TrainingMenu.h"

// Two answers of a score table and how often either was taken for the other.
struct TConfusedPair {
  std::int32_t First = -1;   // the answer more often taken for the other (the earlier on a tie)
  std::int32_t Second = -1;  // the other answer
  std::int32_t Count = 0;    // table[First][Second] + table[Second][First]
};

// The pair with the largest sum of its two off-diagonal cells; among equal sums the pair that
// comes first in answer order (the lower first answer, then the lower second). nullopt when no
// question was answered wrong.
std::optional<TConfusedPair> MostConfusedPair(const TScoreTable& table);

// "練習: ミソド・レソシ" (CP932) with every chord of menu whose answer is one of the pair's, in
// menu order and with its own name, and menu's question count. The pair's answers must be
// answers of menu.
std::unique_ptr<TTrainingMenu> MakeConfusionMenu(const TTrainingMenu& menu,
                                                 const TConfusedPair& pair);
