/*
 * Builds the chord list and the stage titles once, on first use, and makes or recognises stage
 * menus from them. The literals are UTF-8 and become CP932 before anything is compared or shown.
 * CourseStageOf checks a menu against the same tables that MakeCourseMenu fills it from, so
 * changing a name, a note or the order also changes which menus count as course menus.
 */
#include "Course.h"

#include "Cp932.h"
#include "Errors.h"

namespace {

struct TChordSource {
  const char* Name;  // UTF-8
  std::int32_t Notes[3];
  const char* Colour;  // UTF-8
  std::uint8_t Red, Green, Blue;
};

// The colours are far enough apart to tell at a glance on a flag, also the five of the
// black-key chords, which no other chord shares.
constexpr TChordSource kSources[kCourseChordCount] = {
    {"ドミソ", {60, 64, 67}, "赤", 220, 30, 40},
    {"ドファラ", {60, 65, 69}, "黄", 250, 215, 0},
    {"シレソ", {59, 62, 67}, "青", 30, 90, 220},
    {"ラドファ", {57, 60, 65}, "黒", 20, 20, 20},
    {"レソシ", {62, 67, 71}, "緑", 20, 150, 60},
    {"ミソド", {64, 67, 72}, "オレンジ", 245, 130, 20},
    {"ファラド", {65, 69, 72}, "紫", 130, 50, 170},
    {"ソシレ", {67, 71, 74}, "ピンク", 245, 140, 185},
    {"ソドミ", {67, 72, 76}, "茶", 125, 75, 35},
    {"ラド♯ミ", {57, 61, 64}, "水色", 110, 200, 240},
    {"レファ♯ラ", {62, 66, 69}, "黄緑", 160, 210, 50},
    {"ミソ♯シ", {64, 68, 71}, "灰色", 140, 140, 140},
    {"シ♭レファ", {58, 62, 65}, "白", 255, 255, 255},
    {"ミ♭ソシ♭", {63, 67, 70}, "紺", 30, 45, 130},
};

// Keeps the order of kSources, which is the course order: stage s asks indexes 0..s, so moving a
// row changes what the stages ask.
std::vector<TCourseChord> BuildChords() {
  std::vector<TCourseChord> chords;
  chords.reserve(kCourseChordCount);
  for (const TChordSource& source : kSources) {
    TCourseChord chord;
    chord.Name = Cp932FromUtf8(source.Name);
    chord.Notes.assign(std::begin(source.Notes), std::end(source.Notes));
    chord.ColourName = Cp932FromUtf8(source.Colour);
    chord.Red = source.Red;
    chord.Green = source.Green;
    chord.Blue = source.Blue;
    chords.push_back(std::move(chord));
  }
  return chords;
}

// Guards the index stage - 1 used on the titles: stage 0 would become a huge unsigned index.
void CheckStage(std::int32_t stage) {
  if (stage < 1 || stage > kCourseStages)
    throw ERangeError("コースの段階は 1 から " + std::to_string(kCourseStages) + " までです (" +
                      std::to_string(stage) + ")");
}

// The titles of stages 1..kCourseStages, at index stage - 1.
const std::vector<std::string>& StageTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> made;
    const std::string dot = Cp932FromUtf8("・");
    for (std::int32_t stage = 1; stage <= kCourseStages; ++stage) {
      // The number is how many chords the stage asks: "コース 3" holds three.
      std::string title = Cp932FromUtf8("コース ") + std::to_string(StageChordCount(stage)) + ": ";
      for (std::int32_t c = 0; c < StageChordCount(stage); ++c) {
        if (c > 0) title += dot;
        title += CourseChords()[static_cast<std::size_t>(c)].Name;
      }
      made.push_back(std::move(title));
    }
    return made;
  }();
  return titles;
}

}  // namespace

const std::vector<TCourseChord>& CourseChords() {
  static const std::vector<TCourseChord> chords = BuildChords();
  return chords;
}

// Compares with SameAnswerName, so a difference in letter case still matches. The pointer leads
// into the static list and stays valid while the program runs; the caller must not delete it.
const TCourseChord* CourseChordNamed(std::string_view name) {
  for (const TCourseChord& chord : CourseChords())
    if (SameAnswerName(chord.Name, name)) return &chord;
  return nullptr;
}

std::string CourseMenuTitle(std::int32_t stage) {
  CheckStage(stage);
  return StageTitles()[static_cast<std::size_t>(stage - 1)];
}

std::unique_ptr<TTrainingMenu> MakeCourseMenu(std::int32_t stage, std::int32_t questions) {
  CheckStage(stage);
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = CourseMenuTitle(stage);
  menu->QuestionCount = questions;
  for (std::int32_t c = 0; c < StageChordCount(stage); ++c) {
    const TCourseChord& chord = CourseChords()[static_cast<std::size_t>(c)];
    menu->AddChord(chord.Notes, chord.Name);
  }
  return menu;
}

std::int32_t CourseStageOf(const TTrainingMenu& menu) {
  // The chord count names the only stage the menu can be; the title and chords then decide.
  const std::int32_t stage = menu.ChordCount() - 1;
  // Three chords can only be stage 2. One chord gives 0 and fifteen give 14, both rejected here,
  // which also keeps the title and chord indexes below in range.
  if (stage < 1 || stage > kCourseStages) return 0;
  if (menu.Title != StageTitles()[static_cast<std::size_t>(stage - 1)]) return 0;
  for (std::int32_t c = 0; c < menu.ChordCount(); ++c) {
    const TCourseChord& chord = CourseChords()[static_cast<std::size_t>(c)];
    // Names must be equal byte for byte here, unlike in CourseChordNamed, and the chords must
    // stand in course order.
    if (menu.ChordName(c) != chord.Name || menu.ChordNotes(c) != chord.Notes) return 0;
  }
  return stage;
}
