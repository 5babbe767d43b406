#pragma once
// Figures of the progress page, worked out from the history without a window: the distinct
// menus of the history, and for one menu its accuracy per test (with a moving average) and per
// day (overall and per answer).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "HistoryNumbers.h"
#include "RecordManager.h"

// One distinct menu of the history, grouped as the history list numbers its entries.
struct TProgressMenu {
  std::int32_t Number = 0;            // the menu number of the history list (1: newest)
  std::vector<std::int32_t> Entries;  // its entries, oldest first
};
// The distinct menus, newest first. numbers is MenuNumbers(records).
std::vector<TProgressMenu> GroupMenus(std::span<const std::int32_t> numbers);

// The questions of one test as the score table counts them: asked = questions with a chord of
// the menu and a given answer among its answers; correct = those answered right.
struct TTestTally {
  std::int32_t Asked = 0;
  std::int32_t Correct = 0;
};
TTestTally TallyTest(const TTestRecord& record, const TAnswerMap& answers);

// Percent of right answers, or nothing when no question counts.
std::optional<double> Percent(std::int32_t correct, std::int32_t asked);

constexpr std::int32_t kMovingAverageTests = 5;

// One point of the per-test chart. Tests in which no question counts have no point.
struct TProgressPoint {
  std::int32_t Entry = 0;
  TDateTime Time = 0;
  std::int32_t Correct = 0;
  std::int32_t Asked = 0;
  double Accuracy = 0;  // percent
  double Average = 0;   // mean Accuracy of this point and up to four before it
};

// One day (the integral part of TDateTime) of a menu's tests.
struct TProgressDay {
  std::int32_t Day = 0;
  std::int32_t Tests = 0;
  std::int32_t Asked = 0;
  std::int32_t Correct = 0;
  std::vector<std::int32_t> AskedOf;    // per answer
  std::vector<std::int32_t> CorrectOf;  // per answer
};

struct TProgress {
  TAnswerMap Answers;  // the menu's answers, numbering AskedOf and CorrectOf
  std::vector<TProgressPoint> Points;
  std::vector<TProgressDay> Days;  // oldest first, only days with tests
  // The tests whose time is not known (IsKnownTime): on no day and no point, but counted here
  // (Day unused).
  TProgressDay Undated;
};

// The figures of the entries of one menu (oldest first, all SameAs the first one's menu).
TProgress BuildProgress(const TRecordManager& records, std::span<const std::int32_t> entries);

// The day of a known TDateTime (IsKnownTime): its integral part, rounded toward minus infinity.
// A time that is not known gives 0, never an undefined conversion.
std::int32_t DayOf(TDateTime time);
