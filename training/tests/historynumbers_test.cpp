/*
 * Checks how practice history is numbered and scored. Each test builds menus, turns them into
 * records through the stream form, adds those oldest first to a TRecordManager, and compares the
 * result with values worked out by hand. MenuNumbers gives one number per entry, in history order,
 * with equal menus sharing a number and 1 going to the menu used last. ScoreEntries adds the
 * selected entries into one table of right answer against given answer, provided they share a
 * menu. Two score tests also compare their table with CountRecord's, so the two ways of counting
 * must agree.
 */
#include "HistoryNumbers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ByteStream.h"
#include "Cp932.h"
#include "RecordManager.h"
#include "ScoreTable.h"
#include "TestRecord.h"
#include "TrainingMenu.h"

namespace {

using TQuestions = std::vector<std::pair<std::int32_t, std::int32_t>>;  // chord, given

// A record with exactly these questions, read from its stream form. itemCount < 0 stores as
// many questions as given.
TTestRecord MakeRecord(const TTrainingMenu& menu, const TQuestions& questions) {
  // The order of writing is the format: question count, then a chord and given answer per
  // question, then the menu. Going through the stream lets a test store values the menu has no
  // place for, such as chord -1, or more questions than its QuestionCount.
  TMemoryStream stream;
  stream.WriteInt32(static_cast<std::int32_t>(questions.size()));
  for (const auto& [chord, given] : questions) {
    stream.WriteInt32(chord);
    stream.WriteInt32(given);
  }
  menu.SaveToStream(stream);
  // Writing leaves the position at the end, so the load has to start again from the front.
  stream.Rewind();
  TTestRecord record;
  record.LoadFromStream(stream);
  return record;
}

// The two names differ, so each chord is its own answer and chord indexes equal answer indexes.
// The default count of 4 matches the four questions of kWorkedExample.
std::unique_ptr<TTrainingMenu> TwoAnswerMenu(int questionCount = 4) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Cp932FromUtf8("二つ");
  menu->QuestionCount = questionCount;
  menu->AddChord(std::vector<std::int32_t>{60, 64, 67}, Cp932FromUtf8("ドミソ4"));
  menu->AddChord(std::vector<std::int32_t>{59, 62, 67}, Cp932FromUtf8("シレソ3"));
  return menu;
}

// Menus from here differ in nothing but their title.
std::unique_ptr<TTrainingMenu> TitledMenu(const std::string& title) {
  auto menu = TwoAnswerMenu();
  menu->Title = title;
  return menu;
}

// Chord 0 is answered once right and once as 1, chord 1 twice right. With rows for the right
// answer and columns for the given one, that is {{1, 1}, {0, 2}}.
const TQuestions kWorkedExample = {{0, 0}, {0, 1}, {1, 1}, {1, 1}};

TEST(MenuNumbers, EmptyHistoryHasNoNumbers) {
  TRecordManager records;
  EXPECT_TRUE(MenuNumbers(records).empty());
}

TEST(MenuNumbers, NumbersMenusByMostRecentUse) {
  const auto a = TitledMenu("A");
  const auto b = TitledMenu("B");
  TRecordManager records;
  records.Add(MakeRecord(*a, kWorkedExample));
  records.Add(MakeRecord(*b, kWorkedExample));
  records.Add(MakeRecord(*a, kWorkedExample));
  // Oldest first: A, B, A. The newest (A) is 1.
  EXPECT_EQ(MenuNumbers(records), (std::vector<std::int32_t>{1, 2, 1}));
  // Numbers are not fixed to a menu: one more use of B makes it 1 and moves A to 2 in the older
  // entries too.
  records.Add(MakeRecord(*b, kWorkedExample));
  EXPECT_EQ(MenuNumbers(records), (std::vector<std::int32_t>{2, 1, 2, 1}));
}

TEST(MenuNumbers, MenusDifferingInAnyPartGetTheirOwnNumbers) {
  const auto base = TitledMenu("Menu");
  auto titleCase = TitledMenu("menu");
  auto count = TitledMenu("Menu");
  count->QuestionCount = 5;
  auto extraNote = std::make_unique<TTrainingMenu>();
  extraNote->Title = "Menu";
  extraNote->QuestionCount = 4;
  extraNote->AddChord(std::vector<std::int32_t>{60, 64, 67, 72}, Cp932FromUtf8("ドミソ4"));
  extraNote->AddChord(std::vector<std::int32_t>{59, 62, 67}, Cp932FromUtf8("シレソ3"));

  TRecordManager records;
  // The clone is another object with the same content, so it must share base's number; comparing
  // addresses would give it a fifth.
  const auto baseClone = base->Clone();
  const std::vector<const TTrainingMenu*> order = {
      base.get(), titleCase.get(), count.get(), extraNote.get(), baseClone.get(), titleCase.get()};
  for (const TTrainingMenu* menu : order) records.Add(MakeRecord(*menu, {{0, 0}}));
  // Newest first: titleCase 1, base 2 (entries 4 and 0), extraNote 3, count 4.
  EXPECT_EQ(MenuNumbers(records), (std::vector<std::int32_t>{2, 1, 4, 3, 2, 1}));
}

TEST(MenuNumbers, ManyInterleavedMenus) {
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  for (int m = 0; m < 12; ++m) menus.push_back(TitledMenu("M" + std::to_string(m)));
  TRecordManager records;
  // Entry i uses menu i % 12, so the newest entries name the menus 11, 10, ..., 0 in turn.
  for (int i = 0; i < 60; ++i) records.Add(MakeRecord(*menus[i % 12], {{0, 0}}));
  const auto numbers = MenuNumbers(records);
  ASSERT_EQ(numbers.size(), 60u);
  // The newest entry, i = 59, uses menu 11 and gets 12 - 11 = 1; entry 48 uses menu 0 and gets 12.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(numbers[i], 12 - i % 12) << i;
}

TEST(MenuNumbers, ManyMenusDifferingOnlyInTheirNotes) {
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  for (int m = 0; m < 50; ++m) {
    auto menu = TwoAnswerMenu();
    // Title, question count and chord names are the same in all 50 menus; only the single note m
    // tells them apart.
    menu->AddChord(std::vector<std::int32_t>{m}, Cp932FromUtf8("ドミソ4"));
    menus.push_back(std::move(menu));
  }
  TRecordManager records;
  // Entry i uses menu (i * 7) % 50; the newest 50 entries name every menu once.
  for (int i = 0; i < 500; ++i) records.Add(MakeRecord(*menus[(i * 7) % 50], {{0, 0}}));
  const auto numbers = MenuNumbers(records);
  ASSERT_EQ(numbers.size(), 500u);
  std::vector<std::int32_t> numberOfMenu(50, 0);
  // 7 and 50 share no factor, so 50 entries in a row reach 50 different menus. Entry 499 uses menu
  // 3493 % 50 = 43, which gets 1; entry 450 uses menu 0, which gets 50.
  for (int i = 499; i >= 450; --i) numberOfMenu[(i * 7) % 50] = 500 - i;
  for (int i = 0; i < 500; ++i) EXPECT_EQ(numbers[i], numberOfMenu[(i * 7) % 50]) << i;
}

TEST(MapAnswers, AgreesWithTheMenusOwnAnswers) {
  TTrainingMenu menu;
  for (const char* name : {"C4", "ドミソ4", "c4", "Ｃ４", "ドミソ4", "ｃ４", "D"})
    menu.AddChord(std::vector<std::int32_t>{60}, Cp932FromUtf8(name));
  const TAnswerMap map = MapAnswers(menu);
  // Letter case is ignored for both half-width and full-width letters, but the widths stay apart:
  // "c4" joins "C4" as 0, while "Ｃ４" opens answer 2 and "ｃ４" joins it.
  EXPECT_EQ(map.Of, (std::vector<std::int32_t>{0, 1, 0, 2, 1, 2, 3}));
  // The sizes must match before the loop below indexes map.Names.
  ASSERT_EQ(static_cast<std::int32_t>(map.Names.size()), menu.AnswerCount());
  for (std::int32_t a = 0; a < menu.AnswerCount(); ++a) EXPECT_EQ(map.Names[a], menu.AnswerName(a));
  for (std::int32_t i = 0; i < menu.ChordCount(); ++i) EXPECT_EQ(map.Of[i], menu.AnswerOf(i));
}

TEST(ScoreEntries, NoEntriesIsEmpty) {
  TRecordManager records;
  EXPECT_EQ(ScoreEntries(records, {}).Kind, TSelectionScore::TKind::Empty);
}

TEST(ScoreEntries, WorkedExample) {
  const auto menu = TwoAnswerMenu();
  TRecordManager records;
  records.Add(MakeRecord(*menu, kWorkedExample));
  const std::vector<std::int32_t> entries = {0};
  const TSelectionScore score = ScoreEntries(records, entries);
  ASSERT_EQ(score.Kind, TSelectionScore::TKind::Table);
  EXPECT_EQ(score.Reference, 0);
  EXPECT_EQ(score.Table, (TScoreTable{{1, 1}, {0, 2}}));
  EXPECT_EQ(score.Answers.Names,
            (std::vector<std::string>{Cp932FromUtf8("ドミソ4"), Cp932FromUtf8("シレソ3")}));
  // The same table as the core's own count.
  TScoreTable table = NewScoreTable(2);
  CountRecord(table, records.Items(0));
  EXPECT_EQ(score.Table, table);
}

TEST(ScoreEntries, TwoEntriesOfOneMenuAddUpCellByCell) {
  const auto menu = TwoAnswerMenu();
  TRecordManager records;
  records.Add(MakeRecord(*menu, kWorkedExample));
  records.Add(MakeRecord(*menu->Clone(), {{1, 0}, {1, 0}, {0, 0}, {1, 1}}));
  const std::vector<std::int32_t> entries = {1, 0};
  const TSelectionScore score = ScoreEntries(records, entries);
  ASSERT_EQ(score.Kind, TSelectionScore::TKind::Table);
  // The entry listed first in the selection, although entry 0 is older.
  EXPECT_EQ(score.Reference, 1);
  // Entry 0 gives {{1, 1}, {0, 2}} and entry 1 gives {{1, 0}, {2, 1}}; their sum is the table
  // expected here.
  EXPECT_EQ(score.Table, (TScoreTable{{2, 1}, {2, 3}}));
}

TEST(ScoreEntries, AnotherMenuAnywhereInTheSelectionIsMixed) {
  const auto a = TitledMenu("A");
  const auto b = TitledMenu("B");
  TRecordManager records;
  records.Add(MakeRecord(*a, kWorkedExample));
  records.Add(MakeRecord(*a, kWorkedExample));
  records.Add(MakeRecord(*b, kWorkedExample));
  // The odd menu comes first, then last after two that match, then in a selection that leaves
  // entry 0 out.
  for (const std::vector<std::int32_t>& entries :
       {std::vector<std::int32_t>{2, 1, 0}, std::vector<std::int32_t>{1, 0, 2},
        std::vector<std::int32_t>{1, 2}}) {
    const TSelectionScore score = ScoreEntries(records, entries);
    EXPECT_EQ(score.Kind, TSelectionScore::TKind::Mixed);
    // Nothing counted before the mismatch may remain in the table.
    EXPECT_TRUE(score.Table.empty());
  }
}

TEST(ScoreEntries, SkipsQuestionsThatADamagedRecordCannotMean) {
  const auto menu = TwoAnswerMenu(6);
  TRecordManager records;
  // Chord 2 and chord -1 do not exist, answers -1 and 2 are none of the menu's; the record
  // holds 7 questions for a question count of 6, so the last is not counted either.
  records.Add(MakeRecord(*menu, {{0, 0}, {2, 0}, {-1, 1}, {1, -1}, {1, 2}, {1, 1}, {0, 0}}));
  // A record holding fewer questions than its count: only those held are counted.
  records.Add(MakeRecord(*TwoAnswerMenu(6), {{1, 0}}));
  const std::vector<std::int32_t> entries = {0, 1};
  const TSelectionScore score = ScoreEntries(records, entries);
  ASSERT_EQ(score.Kind, TSelectionScore::TKind::Table);
  // The first record leaves only {0, 0} and {1, 1}, and the second adds {1, 0}. Were the seventh
  // question counted, the first cell would be 2.
  EXPECT_EQ(score.Table, (TScoreTable{{1, 0}, {1, 1}}));
}

TEST(ScoreEntries, VoicingsOfOneAnswerCountAsThatAnswer) {
  TTrainingMenu menu;
  menu.Title = "v";
  menu.QuestionCount = 3;
  menu.AddChord(std::vector<std::int32_t>{60, 64, 67}, "C");
  menu.AddChord(std::vector<std::int32_t>{62, 66, 69}, "D");
  menu.AddChord(std::vector<std::int32_t>{64, 67, 72}, "c");
  TRecordManager records;
  // "c" is the same answer as "C", so chord 2 counts in row 0: {2, 0} is right and {2, 1} is a
  // miss. Used directly as a row, chord 2 would fall outside the table.
  records.Add(MakeRecord(menu, {{2, 0}, {2, 1}, {1, 1}}));
  const std::vector<std::int32_t> entries = {0};
  const TSelectionScore score = ScoreEntries(records, entries);
  EXPECT_EQ(score.Table, (TScoreTable{{1, 1}, {0, 1}}));
  // Sized by the two answers, not the three chords.
  TScoreTable table = NewScoreTable(2);
  CountRecord(table, records.Items(0));
  EXPECT_EQ(score.Table, table);
}

}  // namespace
