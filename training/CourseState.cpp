/*
 * Moves a learner through the stages and keeps that position as text. The stage functions hold
 * Began at one entry per stage up to the current one; CourseFileText writes those entries and
 * ParseCourseFile refuses text in which one is missing, except before the course has begun.
 * LoadCourseFile and SaveCourseFile add the file access around these two, while RebuildCourse
 * derives a state from the test history instead.
 */
#include "CourseState.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "Errors.h"
#include "FileStream.h"

namespace {

// Must stay in lower case, because the section name that is read is lowered before the comparison.
const char kSection[] = "course";

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Being noreturn, it lets callers use a value right after the check that would have called it.
[[noreturn]] void Damaged(const std::string& what) {
  throw EReadError("コースの記録が壊れています: " + what);
}

// A decimal number without sign within lowest..highest, else nullopt.
std::optional<std::int32_t> Number(std::string_view text, std::int32_t lowest,
                                   std::int32_t highest) {
  // Nine digits give at most 999999999, so value cannot overflow. Leading zeros are accepted,
  // which the two-digit date fields need: "05" gives 5.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// The fixed-width form that ParseTime demands: 19 characters for a four-digit year, so the two
// must change together.
std::string TimeText(TDateTime time) {
  const TDateTimeParts p = DecodeDateTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return text;
}

// "YYYY-MM-DD HH:MM:SS" naming a real local date and time, else nullopt.
std::optional<TDateTime> ParseTime(std::string_view text) {
  // The length is checked first, so the indexing and the substr calls below stay inside the text.
  // A time without seconds is refused.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  const auto year = Number(text.substr(0, 4), 1, 9999);
  const auto month = Number(text.substr(5, 2), 1, 12);
  const auto day = Number(text.substr(8, 2), 1, 31);
  const auto hour = Number(text.substr(11, 2), 0, 23);
  const auto minute = Number(text.substr(14, 2), 0, 59);
  const auto second = Number(text.substr(17, 2), 0, 59);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  TDateTimeParts parts;
  parts.Year = *year;
  parts.Month = *month;
  parts.Day = *day;
  parts.Hour = *hour;
  parts.Minute = *minute;
  parts.Second = *second;
  const TDateTime time = EncodeDateTime(parts);
  // 31 February comes back as another day.
  const TDateTimeParts back = DecodeDateTime(time);
  if (back.Year != parts.Year || back.Month != parts.Month || back.Day != parts.Day)
    return std::nullopt;
  return time;
}

std::string StageKey(std::int32_t stage) { return "stage" + std::to_string(stage); }

}  // namespace

void BeginCourse(TCourseState& state, TDateTime now) {
  if (state.Begun()) return;
  state.Stage = 1;
  state.Began = {now};
}

void MoveOn(TCourseState& state, TDateTime now) {
  // Checked before BeginCourse, so a throw leaves the state untouched.
  if (state.Stage >= kCourseStages) throw ERangeError("コースの最後の段階です");
  // For a course not yet begun, stages 1 and 2 both begin at now, and Began still has one entry
  // per stage.
  BeginCourse(state, now);
  ++state.Stage;
  state.Began.push_back(now);
}

void GoBack(TCourseState& state, TDateTime now) {
  if (state.Stage <= 1) throw ERangeError("コースの最初の段階です");
  --state.Stage;
  // From stage 3 with Began {t1, t2, t3} this leaves stage 2 with {t1, now}: the later stage's
  // date is dropped and the last one left is renewed.
  state.Began.resize(static_cast<std::size_t>(state.Stage), now);
  state.Began.back() = now;
}

std::string CourseFileText(const TCourseState& state) {
  std::string text = "[" + std::string(kSection) + "]\r\n";
  text += "stage=" + std::to_string(state.Stage) + "\r\n";
  text += "goal=" + std::to_string(state.DailyGoal) + "\r\n";
  text += "questions=" + std::to_string(state.Questions) + "\r\n";
  for (std::size_t s = 0; s < state.Began.size(); ++s)
    text += StageKey(static_cast<std::int32_t>(s + 1)) + "=" + TimeText(state.Began[s]) + "\r\n";
  return text;
}

// Collects the section's keys first and checks them afterwards, so their order in the file does
// not matter. The map holds views into text, which must stay alive during the call; the returned
// state keeps none of them.
TCourseState ParseCourseFile(std::string_view text) {
  // The keys of the course section; the first of repeated keys wins.
  std::map<std::string, std::string_view> values;
  bool inSection = false;
  bool sectionSeen = false;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A last line without a line feed takes all that is left, which ends the loop.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // Any line starting with "[" ends the current section, and a second [course] is not entered,
      // so its keys are ignored.
      inSection = close != std::string_view::npos &&
                  Lower(Trim(line.substr(1, close - 1))) == kSection && !sectionSeen;
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inSection || eq == std::string_view::npos) continue;
    values.try_emplace(Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)));
  }
  if (!sectionSeen) Damaged("[course] の節がありません");

  // The fallback covers only a missing key. One that is present with a bad value is damage even
  // where a default exists: goal=0 throws instead of giving 5.
  auto number = [&](const std::string& key, std::int32_t lowest, std::int32_t highest,
                    std::optional<std::int32_t> fallback) {
    const auto found = values.find(key);
    if (found == values.end()) {
      if (fallback) return *fallback;
      Damaged(key + " がありません");
    }
    const auto value = Number(found->second, lowest, highest);
    if (!value)
      Damaged(key + " の値 \"" + std::string(found->second) + "\" は " + std::to_string(lowest) +
              " から " + std::to_string(highest) + " までの数ではありません");
    return *value;
  };
  TCourseState state;
  state.Stage = number("stage", 1, kCourseStages, std::nullopt);
  state.DailyGoal = number("goal", 1, kCourseMostGoal, kCourseDefaultGoal);
  state.Questions = number("questions", 1, kCourseMostQuestions, kCourseDefaultQuestions);
  for (std::int32_t s = 1; s <= state.Stage; ++s) {
    const auto found = values.find(StageKey(s));
    if (found == values.end()) {
      if (state.Stage == 1) break;  // the course has not begun
      Damaged(StageKey(s) + " がありません");
    }
    const auto time = ParseTime(found->second);
    if (!time) Damaged(StageKey(s) + " の日時 \"" + std::string(found->second) + "\" が読めません");
    state.Began.push_back(*time);
  }
  return state;
}

std::optional<TCourseState> LoadCourseFile(const std::string& path) {
  // Stays nullopt when the lambda returns early, which is the case without a file.
  std::optional<TCourseState> state;
  WithFileContext(path, "読め", [&] {
    if (!IdentityOf(path)) {
      // Missing (or a link to nothing): no course yet. A file that is there but out of reach
      // fails to open here.
      (void)ReadWholeFile(path, true);
      return;
    }
    state = ParseCourseFile(ReadWholeFile(path, true));
  });
  return state;
}

void SaveCourseFile(const std::string& path, const TCourseState& state) {
  WithFileContext(path, "書き込め", [&] {
    const std::string text = CourseFileText(state);
    TAtomicFileStream file(path);
    file.WriteBuffer(text.data(), text.size());
    // Must come last: a failed write throws before it is reached.
    file.Commit();
  });
}

TCourseState RebuildCourse(const TRecordManager& records) {
  TCourseState state;
  // Infinity marks a stage without a test, so std::min needs no special case for it.
  constexpr TDateTime kNone = std::numeric_limits<TDateTime>::infinity();
  // Indexed by stage number; element 0 stays unused.
  std::vector<TDateTime> first(kCourseStages + 1, kNone);
  std::int32_t highest = 0;
  std::int32_t newest = -1;
  // The history shares one menu object among the records of one menu: each is looked at once.
  std::map<const TTrainingMenu*, std::int32_t> stageOf;
  for (std::int32_t i = 0; i < records.Count(); ++i) {
    const TTrainingMenu* menu = records.Items(i).Menu();
    if (menu == nullptr) continue;
    auto found = stageOf.find(menu);
    if (found == stageOf.end()) found = stageOf.emplace(menu, CourseStageOf(*menu)).first;
    const std::int32_t stage = found->second;
    if (stage == 0) continue;
    first[static_cast<std::size_t>(stage)] =
        std::min(first[static_cast<std::size_t>(stage)], records.TimeOf(i));
    // Compared before highest is raised, so a new highest stage and each later test of that same
    // stage take over. Stages 1, 2, 1, 2 in entries 0..3 leave newest at 3.
    if (stage >= highest) newest = i;
    highest = std::max(highest, stage);
  }
  // Without a course test newest is still -1, so this return also protects the Items(newest) call
  // below.
  if (highest == 0) return state;
  state.Stage = highest;
  state.Began.resize(static_cast<std::size_t>(highest));
  TDateTime later = first[static_cast<std::size_t>(highest)];
  // Going down from the highest stage, each start is the earliest first test of that stage or a
  // later one. First tests on day 10 for stage 1, none for stage 2 and day 20 for stage 3 give
  // {10, 20, 20}. The starts therefore never decrease from one stage to the next.
  for (std::int32_t s = highest; s >= 1; --s) {
    later = std::min(later, first[static_cast<std::size_t>(s)]);
    state.Began[static_cast<std::size_t>(s - 1)] = later;
  }
  // The newest test of that stage.
  const std::int32_t questions = records.Items(newest).Menu()->QuestionCount;
  // A count outside the range ParseCourseFile accepts is passed over and the default stays, so the
  // rebuilt state can be saved and read again.
  if (questions >= 1 && questions <= kCourseMostQuestions) state.Questions = questions;
  return state;
}
