// The children's course: its chords, colours and stage menus, the move-on rule and the day
// counts over fixed histories, and the course file.

#include "Course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CourseState.h"
#include "CourseStatus.h"
#include "HistoryBuilder.h"
#include "MenuManager.h"
#include "TestSupport.h"

namespace {

// A course test of stage at time: the stage's chords asked in turn, all answered right except
// the given number of questions, answered with the next chord instead.
void AddCourseTest(TRecordManager& records, std::int32_t stage, TDateTime time,
                   std::int32_t mistakes = 0, std::int32_t questions = kCourseDefaultQuestions) {
  // The menu is built by the code under test, so the added record carries the title and chords by
  // which a course stage is recognised.
  const auto menu = MakeCourseMenu(stage, questions);
  std::vector<std::int32_t> asked, given;
  for (std::int32_t q = 0; q < questions; ++q) {
    const std::int32_t chord = q % menu->ChordCount();
    asked.push_back(chord);
    // Mistakes fall on the first questions. At stage 2, which has three chords, mistakes = 1
    // answers question 0 with chord 1 and the rest correctly. A course menu has at least two
    // chords, so the next chord is always a different one.
    given.push_back(q < mistakes ? (chord + 1) % menu->ChordCount() : chord);
  }
  AddTest(records, *menu, time, asked, given);
}

// Gives all stages up to this one the same start time. A begun course has one entry in Began for
// each stage reached, so the vector's length equals Stage.
TCourseState StateAt(std::int32_t stage, TDateTime began) {
  TCourseState state;
  state.Stage = stage;
  state.Began.assign(static_cast<std::size_t>(stage), began);
  return state;
}

// Pins the order as well as the content, because a stage takes its chords from the front of this
// list.
TEST(CourseChordsTest, NamesNotesAndColoursInCourseOrder) {
  struct TExpected {
    const char* Name;
    TChord Notes;
    const char* Colour;
  };
  const TExpected expected[] = {
      {"ドミソ", {60, 64, 67}, "赤"},       {"ドファラ", {60, 65, 69}, "黄"},
      {"シレソ", {59, 62, 67}, "青"},       {"ラドファ", {57, 60, 65}, "黒"},
      {"レソシ", {62, 67, 71}, "緑"},       {"ミソド", {64, 67, 72}, "オレンジ"},
      {"ファラド", {65, 69, 72}, "紫"},     {"ソシレ", {67, 71, 74}, "ピンク"},
      {"ソドミ", {67, 72, 76}, "茶"},       {"ラド♯ミ", {57, 61, 64}, nullptr},
      {"レファ♯ラ", {62, 66, 69}, nullptr}, {"ミソ♯シ", {64, 68, 71}, nullptr},
      {"シ♭レファ", {58, 62, 65}, nullptr}, {"ミ♭ソシ♭", {63, 67, 70}, nullptr},
  };
  const std::vector<TCourseChord>& chords = CourseChords();
  ASSERT_EQ(chords.size(), std::size(expected));
  for (std::size_t i = 0; i < chords.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(chords[i].Name, Sj(expected[i].Name));
    // A character that CP932 cannot hold would not survive the way back to UTF-8, so this guards
    // the ♯ and ♭ in the names.
    EXPECT_EQ(Utf8FromCp932(chords[i].Name), expected[i].Name) << "kept whole in CP932";
    EXPECT_EQ(chords[i].Notes, expected[i].Notes);
    // The last five colour names are not pinned here. The checks on distinct names and distances
    // below still cover them.
    if (expected[i].Colour) {
      EXPECT_EQ(chords[i].ColourName, Sj(expected[i].Colour));
    }
    // Compares addresses: the lookup returns a pointer into the list that CourseChords hands out,
    // not to a copy.
    EXPECT_EQ(CourseChordNamed(chords[i].Name), &chords[i]);
  }
  // Only the exact name matches; a known name with something appended finds nothing.
  EXPECT_EQ(CourseChordNamed(Sj("ドミソ4")), nullptr);
  EXPECT_EQ(CourseChordNamed(""), nullptr);

  // Fourteen colour names, and colours that a child tells apart: no two closer than 80 in RGB.
  std::set<std::string> names;
  for (const TCourseChord& c : chords) names.insert(c.ColourName);
  // The set drops duplicates, so equal sizes mean that no colour name is used twice.
  EXPECT_EQ(names.size(), chords.size());
  for (std::size_t i = 0; i < chords.size(); ++i)
    for (std::size_t j = i + 1; j < chords.size(); ++j) {
      // The three-argument hypot is the straight-line distance in RGB space. Changing one colour
      // can break its distance to any other, so every pair is measured.
      const double distance =
          std::hypot(chords[i].Red - chords[j].Red, chords[i].Green - chords[j].Green,
                     chords[i].Blue - chords[j].Blue);
      EXPECT_GE(distance, 80.0) << Utf8FromCp932(chords[i].ColourName) << " / "
                                << Utf8FromCp932(chords[j].ColourName);
    }
}

// Stage s holds the first s + 1 chords, so stage 1 starts with two and stage 13 reaches all
// fourteen. The title shows the chord count, not the stage number.
TEST(CourseMenuTest, EachStageAddsTheNextChord) {
  const auto first = MakeCourseMenu(1, 25);
  EXPECT_EQ(first->Title, Sj("コース 2: ドミソ・ドファラ")) << "the number counts the chords";
  EXPECT_EQ(first->QuestionCount, 25);
  ASSERT_EQ(first->ChordCount(), 2);
  EXPECT_EQ(first->AnswerCount(), 2);
  EXPECT_EQ(first->ChordNotes(1), (TChord{60, 65, 69}));

  const auto second = MakeCourseMenu(2, 10);
  EXPECT_EQ(second->Title, Sj("コース 3: ドミソ・ドファラ・シレソ"));
  EXPECT_EQ(second->QuestionCount, 10);
  EXPECT_EQ(second->AnswerNames(),
            (std::vector<std::string>{Sj("ドミソ"), Sj("ドファラ"), Sj("シレソ")}));

  const auto last = MakeCourseMenu(kCourseStages, 25);
  EXPECT_EQ(last->ChordCount(), 14);
  // substr counts CP932 bytes: 6 for コース, 5 for the blank, the digits, the colon and the next
  // blank, and 6 for ドミソ make 17.
  EXPECT_EQ(last->Title.substr(0, 17), Sj("コース 14: ドミソ"));
  EXPECT_EQ(last->AnswerName(13), Sj("ミ♭ソシ♭"));
  EXPECT_EQ(kCourseStages, 13);

  // The valid stages are 1 to 13, and the values just outside throw instead of being clamped.
  EXPECT_THROW(MakeCourseMenu(0, 25), ERangeError);
  EXPECT_THROW(MakeCourseMenu(14, 25), ERangeError);
}

// Nothing in the file marks a menu as a course menu, so its stage has to be found again from title
// and chords after a save and load. Question counts run from 3 to 39 here to show that they play
// no part.
TEST(CourseMenuTest, ACourseMenuIsKnownByTitleAndChordsAfterMenusDat) {
  TTempDir dir;
  TMenuManager library;
  for (std::int32_t stage = 1; stage <= kCourseStages; ++stage)
    library.Add(MakeCourseMenu(stage, stage * 3));
  library.Add(MakeDefaultMenu());
  library.SaveToFile(dir.File("menus.dat"));
  TMenuManager read;
  read.LoadFromFile(dir.File("menus.dat"));
  ASSERT_EQ(read.Count(), kCourseStages + 1);
  for (std::int32_t stage = 1; stage <= kCourseStages; ++stage)
    EXPECT_EQ(CourseStageOf(read.Items(stage - 1)), stage) << "any question count";
  // The default menu was added last, so it sits at index kCourseStages. The result 0 means no
  // course stage.
  EXPECT_EQ(CourseStageOf(read.Items(kCourseStages)), 0);

  // Anything else is an ordinary menu.
  auto retitled = MakeCourseMenu(2, 25);
  // One trailing blank is enough to lose the stage, so the title must match byte for byte.
  retitled->Title += " ";
  EXPECT_EQ(CourseStageOf(*retitled), 0);
  const auto other =
      MakeMenu("コース 3: ドミソ・ドファラ・シレソ", 25,
               {{{60, 64, 67}, "ドミソ"}, {{60, 65, 69}, "ドファラ"}, {{59, 62, 68}, "シレソ"}});
  EXPECT_EQ(CourseStageOf(*other), 0) << "one note differs";
  auto longer = MakeCourseMenu(2, 25);
  // The title still fits stage 2, but a fourth chord makes it another menu. Comparing just the
  // first three chords would miss this.
  longer->AddChord(std::vector<std::int32_t>{60, 64, 67}, Sj("ドミソ"));
  EXPECT_EQ(CourseStageOf(*longer), 0);
  EXPECT_EQ(CourseStageOf(TTrainingMenu{}), 0);
}

// Began must stay in step with Stage: moving on appends a start time, and going back removes the
// left stage's time and overwrites that of the stage returned to. A course that has not begun
// cannot go back.
TEST(CourseStateTest, BeginMoveOnAndGoBack) {
  const TDateTime d1 = At(2026, 5, 1, 17), d2 = At(2026, 5, 9, 16), d3 = At(2026, 5, 20, 18);
  TCourseState state;
  EXPECT_FALSE(state.Begun());
  EXPECT_THROW(GoBack(state, d1), ERangeError);
  BeginCourse(state, d1);
  BeginCourse(state, d2);  // begun already: no change
  EXPECT_EQ(state.Began, std::vector<TDateTime>{d1});
  MoveOn(state, d2);
  MoveOn(state, d3);
  EXPECT_EQ(state.Stage, 3);
  EXPECT_EQ(state.Began, (std::vector<TDateTime>{d1, d2, d3}));
  GoBack(state, d3 + 1);
  EXPECT_EQ(state.Stage, 2);
  EXPECT_EQ(state.Began, (std::vector<TDateTime>{d1, d3 + 1})) << "stage 2 begins again";

  TCourseState last = StateAt(kCourseStages, d1);
  // The refusal must come before any change, so that the state still stands at the last stage
  // after the exception.
  EXPECT_THROW(MoveOn(last, d2), ERangeError);
  EXPECT_EQ(last.Stage, kCourseStages);
}

// The move-on rule over fixed histories at stage 2, begun on 1 May. Days are May days; a
// mistake count of 1 marks the one imperfect test.
struct TMoveOnCase {
  // Also becomes the test's name in GoogleTest, so it has to be unique and free of blanks and
  // punctuation.
  const char* Name;
  std::vector<std::pair<std::int32_t, std::int32_t>> Tests;  // (day of May, mistakes)
  TMoveOn Expected;
};

class MoveOnRuleTest : public ::testing::TestWithParam<TMoveOnCase> {};

// The tests get increasing minutes, which keeps those of one day distinct and in the order listed.
// The stage began at 9:00 on 1 May, before every one of them, so none is left out by its date.
TEST_P(MoveOnRuleTest, DecidesFromTheStagesLastFiveTests) {
  const TMoveOnCase& c = GetParam();
  TRecordManager records;
  std::int32_t minute = 0;
  for (const auto& [day, mistakes] : c.Tests)
    AddCourseTest(records, 2, At(2026, 5, day, 17, minute++), mistakes);
  const TCourseStatus status =
      EvaluateCourse(StateAt(2, At(2026, 5, 1, 9)), records, At(2026, 5, 20, 12));
  EXPECT_EQ(status.MoveOn, c.Expected);
  // All tests of the stage are counted, but Recent holds at most five: a history of six gives 6
  // here and 5 below.
  EXPECT_EQ(status.StageTests, static_cast<std::int32_t>(c.Tests.size()));
  EXPECT_EQ(status.Recent.size(), std::min<std::size_t>(c.Tests.size(), 5));
}

// Both conditions look only at the last five tests. Two mistakes on the 3rd do no harm once five
// perfect tests follow, and a perfect test on the 3rd does not help when the last five all fall on
// the 6th.
INSTANTIATE_TEST_SUITE_P(
    Histories, MoveOnRuleTest,
    ::testing::Values(
        TMoveOnCase{"FourPerfect", {{2, 0}, {2, 0}, {3, 0}, {3, 0}}, TMoveOn::TooFewTests},
        TMoveOnCase{
            "FivePerfectOnOneDay", {{4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}}, TMoveOn::OneDay},
        TMoveOnCase{
            "FivePerfectOnTwoDays", {{4, 0}, {4, 0}, {4, 0}, {5, 0}, {5, 0}}, TMoveOn::Ready},
        TMoveOnCase{"OneMistakeAmongTheLastFive",
                    {{3, 0}, {4, 0}, {4, 1}, {5, 0}, {5, 0}},
                    TMoveOn::NotAllPerfect},
        TMoveOnCase{"AMistakeBeforeTheLastFiveIsForgiven",
                    {{3, 2}, {4, 0}, {4, 0}, {5, 0}, {5, 0}, {6, 0}},
                    TMoveOn::Ready},
        TMoveOnCase{"TheLastFiveOnOneDayAfterEarlierDays",
                    {{3, 0}, {6, 0}, {6, 0}, {6, 0}, {6, 0}, {6, 0}},
                    TMoveOn::OneDay}),
    [](const ::testing::TestParamInfo<TMoveOnCase>& info) { return info.param.Name; });

TEST(CourseStatusTest, OnlyTheCurrentStagesTestsSinceItBeganCount) {
  // The first five tests are perfect and spread over 2 and 3 May, so they would allow moving on if
  // the start time were ignored.
  TRecordManager records;
  // Perfect tests of stage 2 before it (re)began, and of stage 1 and an ordinary menu after.
  for (int i = 0; i < 5; ++i) AddCourseTest(records, 2, At(2026, 5, 2 + i % 2, 10, i));
  // The start lies at noon, and the first test that counts comes 30 seconds later, so the limit is
  // a moment and not a whole day.
  const TDateTime began = At(2026, 5, 4, 12);
  // Alternates between the 5th and the 6th, which puts two of these five on the 6th. They count
  // towards the daily goal but not towards stage 2.
  for (int i = 0; i < 5; ++i) AddCourseTest(records, 1, At(2026, 5, 5 + i % 2, 10, i));
  const auto other = MakeDefaultMenu();
  AddTest(records, *other, At(2026, 5, 6, 11), {0}, {0});
  AddCourseTest(records, 2, At(2026, 5, 4, 12, 0, 30));
  AddCourseTest(records, 2, At(2026, 5, 6, 12), 0, 10);  // another question count: still stage 2

  const TCourseStatus status = EvaluateCourse(StateAt(2, began), records, At(2026, 5, 6, 20));
  EXPECT_EQ(status.StageTests, 2);
  ASSERT_EQ(status.Recent.size(), 2u);
  EXPECT_EQ(status.Recent[0].Time, At(2026, 5, 4, 12, 0, 30));
  EXPECT_EQ(status.Recent[1].Asked, 10);
  EXPECT_EQ(status.Recent[1].Correct, 10);
  EXPECT_EQ(status.MoveOn, TMoveOn::TooFewTests);
  EXPECT_EQ(status.Today, 3) << "two of stage 1 and one of stage 2, not the other menu";
  // The day number counts dates: the 4th is day 1, the 5th day 2 and the 6th day 3.
  EXPECT_EQ(status.StageDay, 3);

  // Without a begun course the answer is NotBegun, whatever the history holds.
  EXPECT_EQ(EvaluateCourse(TCourseState{}, records, At(2026, 5, 6, 20)).MoveOn, TMoveOn::NotBegun);
  // Five perfect tests on two days would be Ready at an earlier stage. At the last stage there is
  // nothing to move on to, so LastStage takes precedence.
  TRecordManager perfect;
  for (int i = 0; i < 5; ++i) AddCourseTest(perfect, kCourseStages, At(2026, 5, 2 + i % 2, 10, i));
  EXPECT_EQ(EvaluateCourse(StateAt(kCourseStages, At(2026, 5, 1)), perfect, At(2026, 5, 6)).MoveOn,
            TMoveOn::LastStage);
}

// Run counts consecutive days that met the goal. The current day adds to it once the goal is met,
// but an unmet current day does not break it, since there is still time left.
TEST(CourseStatusTest, TodayAndTheRunOfDaysAcrossMidnight) {
  TCourseState state = StateAt(1, At(2026, 5, 1, 9));
  TRecordManager records;
  for (int i = 0; i < 5; ++i) AddCourseTest(records, 1, At(2026, 5, 9, 18, i));
  for (int i = 0; i < 6; ++i) AddCourseTest(records, 1, At(2026, 5, 10, 18, i));
  for (int i = 0; i < 3; ++i) AddCourseTest(records, 1, At(2026, 5, 11, 23, 50 + i));

  struct TCase {
    TDateTime Now;
    std::int32_t Today;
    std::int32_t Run;
    bool Met;
  };
  // 3 of 5 on the 11th before midnight: the run up to yesterday stands.
  TCase before{At(2026, 5, 11, 23, 59, 59), 3, 2, false};
  // The 9th with five tests and the 10th with six make a run of 2, while the three of the 11th
  // show up in Today alone.
  EXPECT_EQ(EvaluateCourse(state, records, before.Now).Today, before.Today);
  EXPECT_EQ(EvaluateCourse(state, records, before.Now).Run, before.Run);

  // Two more before midnight meet the goal; after midnight the new day starts at 0 and the run
  // goes on; a day later without tests it is broken.
  AddCourseTest(records, 1, At(2026, 5, 11, 23, 58));
  AddCourseTest(records, 1, At(2026, 5, 11, 23, 59, 30));
  const TCase cases[] = {
      {At(2026, 5, 11, 23, 59, 59), 5, 3, true},
      {At(2026, 5, 12, 0, 0, 1), 0, 3, false},
      {At(2026, 5, 12, 23, 59, 59), 0, 3, false},
      {At(2026, 5, 13, 0, 0, 1), 0, 0, false},
  };
  for (const TCase& c : cases) {
    const TCourseStatus status = EvaluateCourse(state, records, c.Now);
    const TDateTimeParts p = DecodeDateTime(c.Now);
    SCOPED_TRACE(std::to_string(p.Day) + " " + std::to_string(p.Hour));
    EXPECT_EQ(status.Today, c.Today);
    EXPECT_EQ(status.Run, c.Run);
    EXPECT_EQ(status.TodayMet, c.Met);
  }
  // A higher goal: only the 10th had six.
  state.DailyGoal = 6;
  // The 11th has no more than five tests and adds nothing. The 10th counts with six, and the 9th
  // with five ends the run, leaving 1.
  EXPECT_EQ(EvaluateCourse(state, records, At(2026, 5, 11, 12)).Run, 1);
  // The stage's day counts from the day it began, that day being day 1.
  EXPECT_EQ(EvaluateCourse(state, records, At(2026, 5, 1, 23)).StageDay, 1);
  // 8:00 on the 14th is less than thirteen full days after 9:00 on the 1st, yet it is day 14.
  // Dividing elapsed time by 24 hours would come out one short.
  EXPECT_EQ(EvaluateCourse(state, records, At(2026, 5, 14, 8)).StageDay, 14);
}

// Fixes the bytes, including CRLF line ends, key order and zero-padded dates, because files
// already saved must stay readable.
TEST(CourseFileTest, TextRoundTripAndExactBytes) {
  TCourseState state;
  state.Stage = 2;
  state.DailyGoal = 4;
  state.Questions = 30;
  state.Began = {At(2026, 5, 1, 17, 2, 33), At(2026, 5, 9, 16, 40, 5)};
  const std::string text = CourseFileText(state);
  EXPECT_EQ(text,
            "[course]\r\nstage=2\r\ngoal=4\r\nquestions=30\r\nstage1=2026-05-01 17:02:33\r\n"
            "stage2=2026-05-09 16:40:05\r\n");
  EXPECT_EQ(ParseCourseFile(text), state);
  // A course not yet begun has no start times, and its text must still read back instead of being
  // refused as damaged.
  EXPECT_EQ(ParseCourseFile(CourseFileText(TCourseState{})), TCourseState{});

  // As a parent may have edited it: case, blanks, comments, LF lines, keys of other sections
  // and keys the program does not know; a missing goal and question count take the defaults.
  const TCourseState edited = ParseCourseFile(
      "; my child's course\n[other]\nstage=9\n[ Course ]\n  STAGE = 2 \nnote=x\n"
      "Stage1=2026-05-01 17:02:33\nstage2 = 2026-05-09 16:40:05\n");
  // The 9 stands under [other] and is passed over. The 2 comes from the section whose name has
  // blanks and a capital.
  EXPECT_EQ(edited.Stage, 2);
  EXPECT_EQ(edited.DailyGoal, kCourseDefaultGoal);
  EXPECT_EQ(edited.Questions, kCourseDefaultQuestions);
  EXPECT_EQ(edited.Began, state.Began);
}

TEST(CourseFileTest, DamagedTextsAreRefusedWithTheReason) {
  // stage=3 obliges the file to hold stage1 to stage3, so this head is complete only together with
  // all three dates.
  const std::string head = "[course]\r\nstage=3\r\ngoal=5\r\nquestions=25\r\n";
  const std::string dates =
      "stage1=2026-05-01 17:02:33\r\nstage2=2026-05-09 16:40:05\r\n"
      "stage3=2026-05-20 18:11:47\r\n";
  const std::string whole = head + dates;
  ASSERT_NO_THROW(ParseCourseFile(whole));
  // Pairs a text with a fragment its message must contain. A missing goal would take the default,
  // but a goal of 0 or an empty questions value is refused. Where stage2 and stage3 are both bad,
  // the first is reported. Cutting 12 bytes from the whole text leaves stage3=2026-05-2, no
  // complete date.
  const std::pair<std::string, const char*> damaged[] = {
      {"", "[course]"},
      {"stage=1\r\n", "[course]"},
      {"[course]\r\ngoal=5\r\n", "stage がありません"},
      {"[course]\r\nstage=0\r\n", "stage の値"},
      {"[course]\r\nstage=14\r\n", "stage の値"},
      {"[course]\r\nstage=two\r\n", "stage の値"},
      {"[course]\r\nstage=-1\r\n", "stage の値"},
      {"[course]\r\nstage=1\r\ngoal=0\r\n", "goal の値"},
      {"[course]\r\nstage=1\r\nquestions=\r\n", "questions の値"},
      {head + "stage1=2026-05-01 17:02:33\r\nstage3=2026-05-20 18:11:47\r\n",
       "stage2 がありません"},
      {head + "stage1=2026-05-01 17:02:33\r\nstage2=2026-02-30 16:40:05\r\nstage3=x\r\n",
       "stage2 の日時"},
      {whole.substr(0, whole.size() - 12), "stage3 の日時"},  // cut short
  };
  for (const auto& [text, reason] : damaged) {
    SCOPED_TRACE(text);
    // Uses try and catch because the message has to be examined. ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
      ParseCourseFile(text);
      ADD_FAILURE() << "read as whole";
    } catch (const EReadError& e) {
      EXPECT_NE(std::string(e.what()).find("コースの記録が壊れています"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

TEST(CourseFileTest, SavedAtomicallyAndLoadedBack) {
  TTempDir dir;
  const std::string path = dir.File("course.ini");
  // An absent file is not an error: the empty optional lets the caller tell a course never saved
  // from a damaged one, which throws.
  EXPECT_EQ(LoadCourseFile(path), std::nullopt) << "no file yet";
  TCourseState state = StateAt(3, At(2026, 5, 1, 17, 2, 33));
  SaveCourseFile(path, state);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"course.ini"}) << "no temporary file left";
  EXPECT_EQ(LoadCourseFile(path), state);

  // Stage 3 without its start times is damaged, so loading must fail instead of giving a
  // half-filled state.
  WriteFileText(path, "[course]\r\nstage=3\r\n");
  try {
    LoadCourseFile(path);
    ADD_FAILURE() << "read as whole";
  } catch (const EReadError& e) {
    // rfind with position 0 tests for a prefix, so the message has to begin with the path.
    EXPECT_EQ(std::string(e.what()).rfind(path + " を読めません: ", 0), 0u) << e.what();
  }

  // A save into a folder that is gone fails and names the file.
  EXPECT_THROW(SaveCourseFile(dir.File("gone/course.ini"), state), EFileError);
}

TEST(CourseRebuildTest, TheHistoryGivesStageStartsAndQuestionCount) {
  TRecordManager records;
  // An empty history gives a state equal to a fresh one, and a test of an ordinary menu does not
  // begin the course either.
  EXPECT_EQ(RebuildCourse(records), TCourseState{});
  const auto other = MakeDefaultMenu();
  AddTest(records, *other, At(2026, 4, 30, 10), {0}, {0});
  EXPECT_FALSE(RebuildCourse(records).Begun());

  AddCourseTest(records, 1, At(2026, 5, 1, 17));
  AddCourseTest(records, 1, At(2026, 5, 2, 17));
  AddCourseTest(records, 3, At(2026, 5, 20, 18), 0, 25);  // stage 2 left no test
  AddCourseTest(records, 3, At(2026, 5, 22, 18), 0, 20);
  AddCourseTest(records, 1, At(2026, 5, 23, 18), 0, 25);  // an older stage practised again
  // The stage is the highest one found, not that of the newest test, which here belongs to stage
  // 1.
  const TCourseState rebuilt = RebuildCourse(records);
  EXPECT_EQ(rebuilt.Stage, 3);
  // A stage starts at its first test, so stage 1 gets 1 May and not 2 May. Stage 2 left no test
  // and takes the start of stage 3, which keeps one entry per stage.
  EXPECT_EQ(rebuilt.Began,
            (std::vector<TDateTime>{At(2026, 5, 1, 17), At(2026, 5, 20, 18), At(2026, 5, 20, 18)}));
  // The stage 1 test of 23 May is newer and has 25 questions, but it belongs to another stage and
  // is passed over.
  EXPECT_EQ(rebuilt.Questions, 20) << "the newest stage-3 test's count";
  // The test records made here carry no daily goal, so the rebuilt state falls back to the
  // default.
  EXPECT_EQ(rebuilt.DailyGoal, kCourseDefaultGoal);
  // The rebuilt state counts the stage's tests as before.
  EXPECT_EQ(EvaluateCourse(rebuilt, records, At(2026, 5, 23, 19)).StageTests, 2);
}

}  // namespace
