#pragma once
// The children's course: fourteen chords in root position around middle C, each with a colour,
// learnt one stage at a time. Stage 1 asks the first two chords and every later stage adds the
// next one, so stage s asks chords 0..s. A stage's test is an ordinary menu of the library, built
// here; a menu is known as a course menu by its title and chords, whatever its question count.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TrainingMenu.h"

struct TCourseChord {
  std::string Name;  // CP932, e.g. "ドミソ": no octave digit
  TChord Notes;
  std::string ColourName;  // CP932, e.g. "赤"
  std::uint8_t Red = 0, Green = 0, Blue = 0;
};

constexpr std::int32_t kCourseChordCount = 14;
constexpr std::int32_t kCourseStages = kCourseChordCount - 1;
constexpr std::int32_t kCourseDefaultGoal = 5;        // course tests a day
constexpr std::int32_t kCourseDefaultQuestions = 25;  // questions of a course test

// The fourteen chords in course order: nine white-key chords, then five with a black key.
const std::vector<TCourseChord>& CourseChords();
// The course chord whose name is the same answer as name (CP932), or nullptr.
const TCourseChord* CourseChordNamed(std::string_view name);

// The number of chords stage s asks (s + 1); the stage's newest chord is chord s.
constexpr std::int32_t StageChordCount(std::int32_t stage) { return stage + 1; }
// "コース 3: ドミソ・ドファラ・シレソ" (CP932) for stage 2: the number counts the chords, so stage
// 1 is "コース 2: ドミソ・ドファラ". stage must lie in 1..kCourseStages.
std::string CourseMenuTitle(std::int32_t stage);
// The stage's menu: its title, the stage's chords in course order, and questions questions.
// Throws ERangeError for a stage outside 1..kCourseStages.
std::unique_ptr<TTrainingMenu> MakeCourseMenu(std::int32_t stage, std::int32_t questions);
// The stage whose menu this is (title and chords as MakeCourseMenu gives them, any question
// count), or 0 for every other menu.
std::int32_t CourseStageOf(const TTrainingMenu& menu);
