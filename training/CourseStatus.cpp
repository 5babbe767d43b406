/*
 * Works out the course's figures for one day in a single pass over the history. Each course test
 * adds to the count of its day, and those of the current stage since it began also enter a short
 * list of the latest. The goal, the run of days and the verdict on moving on are then derived from
 * these two.
 */
#include "CourseStatus.h"

#include <algorithm>
#include <map>
#include <set>

#include "Progress.h"

TCourseStatus EvaluateCourse(const TCourseState& state, const TRecordManager& records,
                             TDateTime now) {
  TCourseStatus status;
  const std::int32_t today = DayOf(now);
  std::map<std::int32_t, std::int32_t> testsOnDay;
  // The history shares one menu object among the records of one menu: each is looked at once.
  struct TKnownMenu {
    std::int32_t Stage = 0;
    TAnswerMap Answers;
  };
  std::map<const TTrainingMenu*, TKnownMenu> known;
  for (std::int32_t i = 0; i < records.Count(); ++i) {
    const TTestRecord& record = records.Items(i);
    const TTrainingMenu* menu = record.Menu();
    if (menu == nullptr) continue;
    auto found = known.find(menu);
    if (found == known.end()) {
      TKnownMenu added;
      added.Stage = CourseStageOf(*menu);
      // Only tests of the current stage are tallied, so other menus need no answer map.
      if (added.Stage == state.Stage) added.Answers = MapAnswers(*menu);
      found = known.emplace(menu, std::move(added)).first;
    }
    const std::int32_t stage = found->second.Stage;
    if (stage == 0) continue;
    const TDateTime time = records.TimeOf(i);
    ++testsOnDay[DayOf(time)];
    if (stage != state.Stage || !state.Begun() || time < state.StageBegan()) continue;
    const TTestTally tally = TallyTest(record, found->second.Answers);
    ++status.StageTests;
    status.Recent.push_back({i, time, tally.Correct, tally.Asked});
    // Drops the front entry, so the list keeps the last kMoveOnTests in history order.
    if (status.Recent.size() > static_cast<std::size_t>(kMoveOnTests))
      status.Recent.erase(status.Recent.begin());
  }

  status.Today = testsOnDay.contains(today) ? testsOnDay[today] : 0;
  status.TodayMet = status.Today >= state.DailyGoal;
  // With a goal of 5, three tests today, five yesterday, six the day before and none earlier, the
  // count starts at yesterday and Run becomes 2.
  for (std::int32_t day = status.TodayMet ? today : today - 1;; --day) {
    const auto found = testsOnDay.find(day);
    if (found == testsOnDay.end() || found->second < state.DailyGoal) break;
    ++status.Run;
  }

  if (!state.Begun()) {
    status.MoveOn = TMoveOn::NotBegun;
    return status;
  }
  // Never below 1, even if the stage's start lies on a day after now.
  status.StageDay = std::max(1, today - DayOf(state.StageBegan()) + 1);
  std::set<std::int32_t> days;
  for (const TCourseTest& test : status.Recent) days.insert(DayOf(test.Time));
  // The first condition that holds gives the verdict. The size test must precede all_of, which is
  // true for an empty list.
  if (state.Stage >= kCourseStages)
    status.MoveOn = TMoveOn::LastStage;
  else if (status.Recent.size() < static_cast<std::size_t>(kMoveOnTests))
    status.MoveOn = TMoveOn::TooFewTests;
  else if (!std::all_of(status.Recent.begin(), status.Recent.end(),
                        [](const TCourseTest& t) { return t.Perfect(); }))
    status.MoveOn = TMoveOn::NotAllPerfect;
  else if (days.size() < static_cast<std::size_t>(kMoveOnDays))
    status.MoveOn = TMoveOn::OneDay;
  else
    status.MoveOn = TMoveOn::Ready;
  return status;
}
