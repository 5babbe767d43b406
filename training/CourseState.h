#pragma once
// Where a learner stands in the course, and its file course.ini beside config.ini.
//
// course.ini is CP932 text with CR LF lines, written whole and atomically:
//   [course]
//   stage=3                       the current stage, 1..13
//   goal=5                        course tests a day, 1..99
//   questions=25                  questions of a course test, 1..999
//   stage1=2026-05-01 17:02:33    when each stage 1..stage began (local time, to the second)
//   stage2=2026-05-09 16:40:05
//   stage3=2026-05-20 18:11:47
// Before the course has begun the file holds stage=1 without stage1. Section and key names are
// read without regard to case, blanks around them and lines beginning with ";" are passed over,
// and keys the program does not know are ignored. Anything else that is not as above (a
// missing or unreadable number or date, a number out of range) makes the file damaged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Course.h"
#include "DateTime.h"
#include "RecordManager.h"

struct TCourseState {
  std::int32_t Stage = 1;
  // Began[s - 1]: when stage s began, for s in 1..Stage; empty before the course has begun.
  std::vector<TDateTime> Began;
  std::int32_t DailyGoal = kCourseDefaultGoal;
  std::int32_t Questions = kCourseDefaultQuestions;

  bool Begun() const { return !Began.empty(); }
  // When the current stage began; only when Begun().
  TDateTime StageBegan() const { return Began.back(); }
  bool operator==(const TCourseState&) const = default;
};

constexpr std::int32_t kCourseMostGoal = 99;
constexpr std::int32_t kCourseMostQuestions = 999;

// Begins stage 1 at now, unless the course has begun already.
void BeginCourse(TCourseState& state, TDateTime now);
// The next stage begins at now. Throws ERangeError at the last stage; begins the course first
// if it has not begun.
void MoveOn(TCourseState& state, TDateTime now);
// Back to the stage before, which begins again at now: its tests from before do not count
// towards moving on again. Throws ERangeError at stage 1.
void GoBack(TCourseState& state, TDateTime now);

// The file's text for state, seconds dropped from the times.
std::string CourseFileText(const TCourseState& state);
// Reads the text of a course file; throws EReadError saying what is wrong when it is damaged.
TCourseState ParseCourseFile(std::string_view text);
// Reads path; nullopt when there is no file. Throws EReadError or EFileError, the path in the
// text, when the file is damaged or cannot be read.
std::optional<TCourseState> LoadCourseFile(const std::string& path);
// Writes path atomically (TAtomicFileStream); throws EFileError or EWriteError naming it.
void SaveCourseFile(const std::string& path, const TCourseState& state);

// The course as the history shows it, for a course file that was lost or damaged: the highest
// stage of which the history holds a course test, each stage begun at its first test (or, with
// none, when the next one began), the question count of the newest course test, the default
// goal. A history without course tests gives a course that has not begun.
TCourseState RebuildCourse(const TRecordManager& records);
