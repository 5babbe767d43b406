// The progress figures of a fixed history, checked against values worked out by hand.

#include "Progress.h"

#include <gtest/gtest.h>

#include "HistoryBuilder.h"
#include "HistoryNumbers.h"

namespace {

// Menu A: four chords, three answers (chords 0 and 2 are both ドミソ4). Menu B: two answers.
// Entries, oldest first: A A A B A A B A, over days 1, 2, 3, 4 and 5 of March 2026.
class ProgressTest : public ::testing::Test {
 protected:
  // Answers come from the distinct names in order of first appearance, so chords 0 and 2 share
  // answer 0, chord 1 is answer 1 and chord 3 is answer 2. The right answer to chord 3 is
  // therefore given as 2, not 3.
  std::unique_ptr<TTrainingMenu> A = MakeMenu("A", 4,
                                              {{{60, 64, 67}, "ドミソ4"},
                                               {{59, 62, 67}, "シレソ3"},
                                               {{64, 67, 72}, "ドミソ4"},
                                               {{57, 60, 65}, "ラドファ3"}});
  std::unique_ptr<TTrainingMenu> B =
      MakeMenu("B", 2, {{{60, 64, 67}, "ドミソ4"}, {{59, 62, 67}, "シレソ3"}});
  TRecordManager Records;

  void SetUp() override {
    // The first list holds the chords asked, the second the answers given. Here chords 0 and 2 are
    // right with answer 0, while chord 1 needed 1 and chord 3 needed 2, hence 2 / 4.
    AddTest(Records, *A, At(2026, 3, 1, 9, 0), {0, 1, 2, 3}, {0, 0, 0, 0});    // 2 / 4
    AddTest(Records, *A, At(2026, 3, 1, 21, 30), {0, 1, 3, 3}, {1, 1, 1, 1});  // 1 / 4
    AddTest(Records, *A, At(2026, 3, 2, 10, 0), {0, 1, 2, 3}, {0, 1, 0, 2});   // 4 / 4
    AddTest(Records, *B, At(2026, 3, 2, 11, 0), {0, 1}, {0, 0});               // B
    AddTest(Records, *A, At(2026, 3, 3, 8, 0), {1, 1, 3, 0}, {1, 0, 2, 0});    // 3 / 4
    // The last question was left unanswered (-1), so it drops out of the asked count as well: 3 /
    // 3, not 3 / 4.
    AddTest(Records, *A, At(2026, 3, 3, 8, 10), {0, 0, 0, 0}, {0, 0, 0, -1});  // 3 / 3
    AddTest(Records, *B, At(2026, 3, 4, 7, 0), {1, 1}, {1, 1});                // B
    AddTest(Records, *A, At(2026, 3, 5, 12, 0), {3, 3, 3, 3}, {2, 2, 0, 0});   // 2 / 4
  }

  // Groups are worked out afresh from Records on each call, so a test that adds an entry must call
  // this again to see it.
  std::vector<TProgressMenu> Groups() const { return GroupMenus(MenuNumbers(Records)); }
};

// Entries inside a group stay oldest first, while the groups themselves are ordered by their
// latest entry: A ends at entry 7 and B at 6, so A leads.
TEST_F(ProgressTest, GroupsTheDistinctMenusNewestFirst) {
  const std::vector<TProgressMenu> groups = Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Number, 1);
  EXPECT_EQ(groups[0].Entries, (std::vector<std::int32_t>{0, 1, 2, 4, 5, 7}));
  EXPECT_EQ(groups[1].Number, 2);
  EXPECT_EQ(groups[1].Entries, (std::vector<std::int32_t>{3, 6}));

  // A later test of B makes B the newest menu.
  AddTest(Records, *B, At(2026, 3, 6, 7, 0), {0, 0}, {0, 0});
  // The new entry has index 8, past A's last index 7, so the two groups swap places though their
  // older entries are unchanged.
  const std::vector<TProgressMenu> after = Groups();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].Entries, (std::vector<std::int32_t>{3, 6, 8}));
  EXPECT_EQ(after[1].Entries, (std::vector<std::int32_t>{0, 1, 2, 4, 5, 7}));
}

// The average runs over the last five tests of the same menu, with fewer at the start: entry 4
// gives (50 + 25 + 100 + 75) / 4 = 62.5. Tests of B in between take no place in the window.
TEST_F(ProgressTest, PointsAndMovingAverage) {
  const TProgress progress = BuildProgress(Records, Groups()[0].Entries);
  struct TExpected {
    std::int32_t Entry, Correct, Asked;
    double Accuracy, Average;
  };
  const TExpected expected[] = {
      {0, 2, 4, 50, 50},  {1, 1, 4, 25, 37.5}, {2, 4, 4, 100, 175.0 / 3}, {4, 3, 4, 75, 62.5},
      {5, 3, 3, 100, 70}, {7, 2, 4, 50, 70},  // 25, 100, 75, 100 and 50: the first test has left
                                              // the window
  };
  ASSERT_EQ(progress.Points.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TProgressPoint& p = progress.Points[i];
    EXPECT_EQ(p.Entry, expected[i].Entry);
    EXPECT_EQ(p.Time, Records.TimeOf(expected[i].Entry));
    EXPECT_EQ(p.Correct, expected[i].Correct);
    EXPECT_EQ(p.Asked, expected[i].Asked);
    EXPECT_DOUBLE_EQ(p.Accuracy, expected[i].Accuracy);
    EXPECT_DOUBLE_EQ(p.Average, expected[i].Average);
  }
}

// Tests of one day are added together, and the per-answer lists follow the order of Answers.Names.
// On day 1, ドミソ4 was asked three times, twice in entry 0 (chords 0 and 2) and once in entry 1, and
// only the two in entry 0 were right, hence 3 and 2.
TEST_F(ProgressTest, DaysWithTheirAnswers) {
  const TProgress progress = BuildProgress(Records, Groups()[0].Entries);
  // ドミソ4 appears once although two chords carry it. The names are compared as CP932 bytes, so the
  // UTF-8 literals are converted first.
  EXPECT_EQ(progress.Answers.Names,
            (std::vector<std::string>{Cp932FromUtf8("ドミソ4"), Cp932FromUtf8("シレソ3"),
                                      Cp932FromUtf8("ラドファ3")}));
  struct TExpectedDay {
    std::int32_t Day, Tests, Asked, Correct;
    std::vector<std::int32_t> AskedOf, CorrectOf;
  };
  const std::int32_t first = DayOf(At(2026, 3, 1));
  const TExpectedDay expected[] = {
      {first, 2, 8, 3, {3, 2, 3}, {2, 1, 0}},
      {first + 1, 1, 4, 4, {2, 1, 1}, {2, 1, 1}},
      {first + 2, 2, 7, 6, {4, 2, 1}, {4, 1, 1}},
      {first + 4, 1, 4, 2, {0, 0, 4}, {0, 0, 2}},  // no test of A on day 4
  };
  ASSERT_EQ(progress.Days.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TProgressDay& d = progress.Days[i];
    EXPECT_EQ(d.Day, expected[i].Day);
    EXPECT_EQ(d.Tests, expected[i].Tests);
    EXPECT_EQ(d.Asked, expected[i].Asked);
    EXPECT_EQ(d.Correct, expected[i].Correct);
    EXPECT_EQ(d.AskedOf, expected[i].AskedOf);
    EXPECT_EQ(d.CorrectOf, expected[i].CorrectOf);
  }
}

// A percentage of nothing asked is an empty optional, not 0, so callers must check before they
// dereference it. DayOf rounds down: plain truncation would turn -0.25 into day 0 instead of -1.
TEST(ProgressFigures, PercentAndDays) {
  EXPECT_FALSE(Percent(0, 0).has_value());
  EXPECT_DOUBLE_EQ(*Percent(1, 3), 100.0 / 3);
  EXPECT_EQ(DayOf(40180.5), 40180);
  EXPECT_EQ(DayOf(40180.0), 40180);
  EXPECT_EQ(DayOf(-0.25), -1);  // before 1899-12-30 the day still starts at midnight
}

// With both questions unanswered there is no accuracy to plot, so entry 0 gives no point and does
// not enter the average: entry 1 stands at 50, not 25. The day still counts both tests, but only
// the two answered questions.
TEST(ProgressFigures, ATestWithoutCountedQuestionsHasNoPoint) {
  auto menu = MakeMenu("A", 2, {{{60}, "C"}, {{62}, "D"}});
  TRecordManager records;
  AddTest(records, *menu, 45000.25, {0, 1}, {-1, -1});
  AddTest(records, *menu, 45000.5, {0, 1}, {0, 0});
  const TProgress progress = BuildProgress(records, std::vector<std::int32_t>{0, 1});
  ASSERT_EQ(progress.Points.size(), 1u);
  EXPECT_EQ(progress.Points[0].Entry, 1);
  EXPECT_DOUBLE_EQ(progress.Points[0].Average, 50);
  ASSERT_EQ(progress.Days.size(), 1u);
  EXPECT_EQ(progress.Days[0].Tests, 2);
  EXPECT_EQ(progress.Days[0].Asked, 2);
}

}  // namespace
