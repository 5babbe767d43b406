#pragma once
// What the history says about the course on a given day: the current stage's latest tests and
// whether they allow moving on, today's course tests against the goal, the run of days the goal
// was met, and how long the stage has lasted. Days are local calendar days (DayOf).
//
// A course test is a history entry whose menu is a course menu (CourseStageOf), whatever its
// question count and however it was started. The stage's tests are the course tests of the
// current stage taken since the stage began.

#include <cstdint>
#include <vector>

#include "CourseState.h"
#include "DateTime.h"
#include "RecordManager.h"

// Moving on needs the stage's last kMoveOnTests tests all without a mistake, taken on at least
// kMoveOnDays different days.
constexpr std::int32_t kMoveOnTests = 5;
constexpr std::int32_t kMoveOnDays = 2;

enum class TMoveOn {
  NotBegun,       // the course has not begun
  LastStage,      // there is no next chord
  TooFewTests,    // fewer than kMoveOnTests tests of the stage
  NotAllPerfect,  // a mistake among the last kMoveOnTests
  OneDay,         // all perfect, but on fewer than kMoveOnDays days
  Ready,          // the parent may move on
};

struct TCourseTest {
  std::int32_t Entry = 0;  // in the history
  TDateTime Time = 0;
  std::int32_t Correct = 0;
  std::int32_t Asked = 0;
  bool Perfect() const { return Asked > 0 && Correct == Asked; }
};

struct TCourseStatus {
  std::vector<TCourseTest> Recent;  // the stage's last tests, up to kMoveOnTests, oldest first
  std::int32_t StageTests = 0;      // all the stage's tests
  std::int32_t StageDay = 0;        // 1 on the day the stage began; 0 before the course began
  std::int32_t Today = 0;           // course tests of any stage finished today
  // Days in a row with at least the goal's number of course tests, up to today. Today counts
  // once its goal is met; until then the run up to yesterday still stands.
  std::int32_t Run = 0;
  bool TodayMet = false;
  TMoveOn MoveOn = TMoveOn::NotBegun;
};

// now: the local time the figures are for (the page's clock).
TCourseStatus EvaluateCourse(const TCourseState& state, const TRecordManager& records,
                             TDateTime now);
