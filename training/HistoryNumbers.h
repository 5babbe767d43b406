#pragma once
// Numbers the history entries by menu, most recently used first: entries whose menus are SameAs
// each other share a number; 1 is the menu of the newest entry. Also scores a selection of
// entries for the results tab.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "RecordManager.h"

// result[i] is the number of entry i (entries oldest first, as in the history).
std::vector<std::int32_t> MenuNumbers(const TRecordManager& records);

// The answers of a menu worked out in one walk over its chords: Of[i] is AnswerOf(i) and
// Names[a] is AnswerName(a), the same as the menu's own queries give.
struct TAnswerMap {
  std::vector<std::int32_t> Of;
  std::vector<std::string> Names;
};
TAnswerMap MapAnswers(const TTrainingMenu& menu);

// The score table of some history entries, walked in the order given (the results list's top
// line first). The first entry's menu is the reference; an entry whose menu is not SameAs it
// ends the walk as Mixed and drops the table. Questions are counted as CountRecord counts them.
struct TSelectionScore {
  enum class TKind { Empty, Mixed, Table };
  TKind Kind = TKind::Empty;
  std::int32_t Reference = -1;  // the entry whose menu numbers the table (Kind Table)
  TAnswerMap Answers;           // the reference menu's answers (Kind Table)
  TScoreTable Table;            // AnswerCount x AnswerCount (Kind Table)
};
// Entry indices must lie in 0..records.Count()-1 (the caller's limit).
TSelectionScore ScoreEntries(const TRecordManager& records, std::span<const std::int32_t> entries);
