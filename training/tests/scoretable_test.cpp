/*
 * Counts test records into a square table and checks the figures read from it. CountRecord adds
 * one to the cell whose row is the answer asked for and whose column is the answer given, so the
 * diagonal holds the right answers. Accuracy divides the diagonal cell by its row sum, precision
 * by its column sum, and the combined figure is the product of the two. A ratio with nothing to
 * divide by is -1 and shows as -100%. Whole percentages round halves to even, while the
 * two-decimal figures in the summary lines round them up.
 */
#include "ScoreTable.h"

#include <gtest/gtest.h>

#include <limits>

#include "Errors.h"
#include "TestSupport.h"

namespace {

// Each name gets a one-note chord of its own, from note 60 upwards. With names that differ, chord
// index and answer index are then the same number, which the tables below rely on.
TTrainingMenu MenuOfAnswers(std::initializer_list<const char*> names, std::int32_t questions) {
  TTrainingMenu m;
  m.Title = "t";
  m.QuestionCount = questions;
  std::int32_t note = 60;
  for (const char* name : names) m.AddChord(TChord{note++}, Sj(name));
  return m;
}

// A record of menu whose question i asked chords[i] and was answered given[i].
TTestRecord RecordOf(const TTrainingMenu& menu, std::vector<std::int32_t> chords,
                     std::vector<std::int32_t> given) {
  // Going through the stream form lets a test hold chords and answers that no real session gives,
  // such as -1 or 2147483647. Both lists must have the same length, as given is indexed by the
  // length of chords.
  TMemoryStream s;
  s.WriteInt32(static_cast<std::int32_t>(chords.size()));
  for (std::size_t i = 0; i < chords.size(); ++i) {
    s.WriteInt32(chords[i]);
    s.WriteInt32(given[i]);
  }
  menu.SaveToStream(s);
  s.Rewind();
  TTestRecord r;
  r.LoadFromStream(s);
  return r;
}

// Summary lines come out in CP932 and the literals here are UTF-8, so they are converted before
// they are compared.
std::vector<std::string> Utf8Lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(Utf8FromCp932(l));
  return out;
}

}  // namespace

// Row 0 is {1, 1}: asked twice, right once, so accuracy is 1/2. Column 1 is 1 + 2 = 3 with 2
// right, so the precision of answer 1 is 2/3, and its combined figure is 2/2 * 2/3 = 67%.
TEST(ScoreTableTest, WorkedExample) {
  const auto menu = MenuOfAnswers({"ドミソ4", "シレソ3"}, 4);
  TScoreTable t = NewScoreTable(menu.AnswerCount());
  CountRecord(t, RecordOf(menu, {0, 0, 1, 1}, {0, 1, 1, 1}));
  EXPECT_EQ(t, (TScoreTable{{1, 1}, {0, 2}}));
  EXPECT_EQ(TableSum(t), 4);
  EXPECT_EQ(RowSum(t, 0), 2);
  EXPECT_EQ(RowSum(t, 1), 2);
  EXPECT_EQ(ColumnSum(t, 0), 1);
  EXPECT_EQ(ColumnSum(t, 1), 3);

  EXPECT_EQ(Utf8Lines(SummaryLines(menu, t, ".")),
            (std::vector<std::string>{"全体の正答率: 75.00%", "ドミソ4の正答率: 50.00%",
                                      "シレソ3の正答率: 100.00%"}));
  EXPECT_EQ(AccuracyFigure(t, 0), "50%");
  EXPECT_EQ(PrecisionFigure(t, 0), "100%");
  EXPECT_EQ(CombinedFigure(t, 0), "50%");
  EXPECT_EQ(AccuracyFigure(t, 1), "100%");
  EXPECT_EQ(PrecisionFigure(t, 1), "67%");
  EXPECT_EQ(CombinedFigure(t, 1), "67%");
  // The separator passed in is used as it is.
  EXPECT_EQ(Utf8Lines(SummaryLines(menu, t, ","))[0], "全体の正答率: 75,00%");
}

// 12.5 and 62.5 go down to the even 12 and 62, while 37.5 and 87.5 go up to 38 and 88. The summary
// line shows the same ratio with two decimals and needs no rounding here.
TEST(ScoreTableTest, EighthsRoundHalfToEvenAndHalfUp) {
  const auto menu = MenuOfAnswers({"A", "B"}, 8);
  const std::pair<int, const char*> cases[] = {{1, "12%"}, {3, "38%"}, {5, "62%"}, {7, "88%"}};
  const char* lines[] = {"Aの正答率: 12.50%", "Aの正答率: 37.50%", "Aの正答率: 62.50%",
                         "Aの正答率: 87.50%"};
  for (std::size_t k = 0; k < 4; ++k) {
    const int right = cases[k].first;
    // Every question asks A and is first answered B; the first right of them are then set to A,
    // which gives right / 8.
    std::vector<std::int32_t> given(8, 1);
    for (int i = 0; i < right; ++i) given[static_cast<std::size_t>(i)] = 0;
    TScoreTable t = NewScoreTable(2);
    CountRecord(t, RecordOf(menu, std::vector<std::int32_t>(8, 0), given));
    EXPECT_EQ(AccuracyFigure(t, 0), cases[k].second);
    EXPECT_EQ(Utf8Lines(SummaryLines(menu, t, "."))[1], lines[k]);
  }
}

// 1/32 is exactly 3.125%, a tie at the second decimal. Rounding to even would give 3.12, so this
// pins half up for the summary.
TEST(ScoreTableTest, OneRightOfThirtyTwoIs313) {
  const auto menu = MenuOfAnswers({"A", "B"}, 32);
  std::vector<std::int32_t> given(32, 1);
  given[0] = 0;
  TScoreTable t = NewScoreTable(2);
  CountRecord(t, RecordOf(menu, std::vector<std::int32_t>(32, 0), given));
  EXPECT_EQ(Utf8Lines(SummaryLines(menu, t, "."))[0], "全体の正答率: 3.13%");
}

// Missing and zero are kept apart. C was clicked once and never right, so its precision is a true
// 0%, but it was never asked, so its accuracy is missing. The combined figure is missing as soon
// as either part is.
TEST(ScoreTableTest, MissingFiguresAreMinusHundred) {
  const auto menu = MenuOfAnswers({"A", "B", "C"}, 2);
  TScoreTable t = NewScoreTable(3);
  // A asked twice, answered A and C: B never asked nor clicked; C clicked but never asked.
  CountRecord(t, RecordOf(menu, {0, 0}, {0, 2}));
  EXPECT_EQ(AccuracyFigure(t, 1), "-100%");
  EXPECT_EQ(PrecisionFigure(t, 1), "-100%");
  EXPECT_EQ(CombinedFigure(t, 1), "-100%");
  EXPECT_EQ(AccuracyFigure(t, 2), "-100%");
  EXPECT_EQ(PrecisionFigure(t, 2), "0%");
  EXPECT_EQ(CombinedFigure(t, 2), "-100%");
  EXPECT_EQ(Utf8Lines(SummaryLines(menu, t, "."))[2], "Bの正答率: -100.00%");
  // Asked but never clicked: precision -100%, accuracy 0%.
  TScoreTable u = NewScoreTable(3);
  CountRecord(u, RecordOf(menu, {1, 1}, {0, 0}));
  EXPECT_EQ(AccuracyFigure(u, 1), "0%");
  EXPECT_EQ(PrecisionFigure(u, 1), "-100%");
  EXPECT_EQ(CombinedFigure(u, 1), "-100%");
}

TEST(ScoreTableTest, NoQuestionsGiveNoLinesAndMinusHundred) {
  const auto menu = MenuOfAnswers({"A", "B"}, 0);
  TScoreTable t = NewScoreTable(2);
  CountRecord(t, RecordOf(menu, {}, {}));
  // With no question counted the summary is empty, rather than a list of -100% lines; the single
  // figures below still give -100%.
  EXPECT_TRUE(SummaryLines(menu, t, ".").empty());
  for (std::int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(AccuracyFigure(t, i), "-100%");
    EXPECT_EQ(PrecisionFigure(t, i), "-100%");
    EXPECT_EQ(CombinedFigure(t, i), "-100%");
  }
  EXPECT_EQ(TableSum(TScoreTable{}), 0);
}

// CountRecord adds to what the table already holds, so one table can gather a whole history, and a
// caller who wants a single test must start from a new one.
TEST(ScoreTableTest, TwoRecordsAddCellByCell) {
  const auto menu = MenuOfAnswers({"A", "B"}, 3);
  const auto r1 = RecordOf(menu, {0, 1, 1}, {0, 0, 1});
  const auto r2 = RecordOf(menu, {1, 0, 0}, {1, 1, 0});
  TScoreTable a = NewScoreTable(2), b = NewScoreTable(2), both = NewScoreTable(2);
  CountRecord(a, r1);
  CountRecord(b, r2);
  CountRecord(both, r1);
  CountRecord(both, r2);
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(both[i][j], a[i][j] + b[i][j]);
  }
}

// Both the chord and the answer must exist for a question to count. Of the six pairs only (1, 1)
// passes, which leaves a single 1 in the last cell. These checks also keep values read from a file
// from indexing outside the table.
TEST(ScoreTableTest, QuestionsOutsideTheMenuAreNotCounted) {
  const auto menu = MenuOfAnswers({"A", "B"}, 6);
  TScoreTable t = NewScoreTable(2);
  // Chords -1 and 2 do not exist; given -1 (unanswered), 2 and huge are no answers.
  CountRecord(t, RecordOf(menu, {-1, 2, 0, 0, 0, 1}, {0, 0, -1, 2, 2147483647, 1}));
  EXPECT_EQ(t, (TScoreTable{{0, 0}, {0, 1}}));
  // Held questions only: a record holding fewer questions than its menu asks.
  TScoreTable u = NewScoreTable(2);
  CountRecord(u, RecordOf(menu, {0}, {0}));
  EXPECT_EQ(TableSum(u), 1);
  // A record without a menu counts nothing.
  CountRecord(u, TTestRecord());
  EXPECT_EQ(TableSum(u), 1);
}

// C4 and c4 are one answer, so three chords make two rows: chord 1 counts in row 0, and chord 2
// (D4) is answer 1. Using the chord index as the row would put D4 outside the table.
TEST(ScoreTableTest, CaseVariantChordCountsAsItsAnswer) {
  TTrainingMenu menu;
  menu.QuestionCount = 2;
  menu.AddChord(TChord{60}, "C4");
  menu.AddChord(TChord{72}, "c4");
  menu.AddChord(TChord{62}, "D4");
  TScoreTable t = NewScoreTable(menu.AnswerCount());
  ASSERT_EQ(t.size(), 2u);
  CountRecord(t, RecordOf(menu, {1, 2}, {0, 1}));
  EXPECT_EQ(t, (TScoreTable{{1, 0}, {0, 1}}));
}

// 60000 * 60000 = 3.6e9 and 60000 * 70000 = 4.2e9 both pass 2147483647, the signed 32-bit limit,
// as does 40000000 * 100 for the second table. The products must be taken in a wider type.
TEST(ScoreTableTest, LongHistoryProductsDoNotOverflow) {
  // d*d and C*R beyond 32 bits: 60000 right answers of 60000 questions, clicked 70000 times.
  TScoreTable t{{60000, 0}, {10000, 5}};
  EXPECT_EQ(AccuracyFigure(t, 0), "100%");
  EXPECT_EQ(PrecisionFigure(t, 0), "86%");
  EXPECT_EQ(CombinedFigure(t, 0), "86%");  // 3.6e9 / 4.2e9
  // trace*100 beyond 32 bits.
  TScoreTable big{{30000000, 0}, {0, 10000000}};
  EXPECT_EQ(Utf8Lines(SummaryLines(MenuOfAnswers({"A", "B"}, 1), big, "."))[0],
            "全体の正答率: 100.00%");
}

// A zero divisor gives -1 even for 0 / 0. True ratios of counts are never negative, so the mark
// cannot be confused with a result.
TEST(ScoreTableTest, SafeRatio) {
  EXPECT_EQ(SafeRatio(1, 0), -1.0L);
  EXPECT_EQ(SafeRatio(0, 0), -1.0L);
  EXPECT_EQ(SafeRatio(3, 4), 0.75L);
}

// The indices tried lie just outside the range, one past the end and one below zero, and a
// negative table size is refused in the same way.
TEST(ScoreTableTest, BadIndicesThrow) {
  TScoreTable t = NewScoreTable(2);
  EXPECT_THROW(RowSum(t, 2), ERangeError);
  EXPECT_THROW(ColumnSum(t, -1), ERangeError);
  EXPECT_THROW(AccuracyFigure(t, 2), ERangeError);
  EXPECT_THROW(NewScoreTable(-1), ERangeError);
}

// Value is a long double, and the cases use L literals so that no digits are lost by passing
// through double first.
struct TFixedCase {
  long double Value;
  const char* Text;
};

inline void PrintTo(const TFixedCase& c, std::ostream* os) { *os << c.Text; }

class FormatFixed2Test : public ::testing::TestWithParam<TFixedCase> {};

// The value is first taken to 18 significant digits and only then rounded at the second decimal,
// so a number written as a tie counts as one even if its binary form lies slightly below.
TEST_P(FormatFixed2Test, TwoDecimalsHalfUpAfter18Digits) {
  EXPECT_EQ(FormatFixed2(GetParam().Value, "."), GetParam().Text);
}

// Negative ties move away from zero (-2.345 gives -2.35), and a negative value that rounds to
// nothing loses its sign (-0.001 gives 0.00). A carry may lengthen the whole part, as 9.995 to
// 10.00 shows.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatFixed2Test,
    ::testing::Values(TFixedCase{3.125L, "3.13"}, TFixedCase{100.0L / 3.0L, "33.33"},
                      TFixedCase{200.0L / 3.0L, "66.67"}, TFixedCase{-100.0L, "-100.00"},
                      TFixedCase{0.0L, "0.00"}, TFixedCase{100.0L, "100.00"},
                      TFixedCase{12.5L, "12.50"}, TFixedCase{0.005L, "0.01"},
                      TFixedCase{0.004999L, "0.00"}, TFixedCase{0.0001L, "0.00"},
                      TFixedCase{0.095L, "0.10"}, TFixedCase{9.995L, "10.00"},
                      TFixedCase{99.999L, "100.00"}, TFixedCase{-2.345L, "-2.35"},
                      TFixedCase{-0.001L, "0.00"}, TFixedCase{1234567.891L, "1234567.89"},
                      // 1.005 is just below in binary, but 18 digits read 1.00500000000000000.
                      TFixedCase{1.005L, "1.01"}, TFixedCase{1e20L, "100000000000000000000.00"}));

// The separator is a string, not a single char: the second one takes two bytes in UTF-8.
TEST(FormatFixed2Test, SeparatorIsPassedIn) {
  EXPECT_EQ(FormatFixed2(3.125L, ","), "3,13");
  EXPECT_EQ(FormatFixed2(3.125L, "٫"), "3٫13");
}

// The argument is a ratio, not a percentage, and is multiplied by 100 before rounding: 0.625 is
// 62.5 and goes to the even 62. The mark -1 for a missing ratio needs no case of its own and comes
// out as -100%.
TEST(FormatPercentTest, HalvesToEven) {
  const std::pair<long double, const char*> cases[] = {
      {0.125L, "12%"},      {0.375L, "38%"}, {0.625L, "62%"}, {0.875L, "88%"}, {-1.0L, "-100%"},
      {2.0L / 3.0L, "67%"}, {0.5L, "50%"},   {1.0L, "100%"},  {0.0L, "0%"}};
  for (const auto& [ratio, text] : cases) EXPECT_EQ(FormatPercent(ratio), text) << (double)ratio;
}

// The second row has no answer in the menu to name it, so a table built for another menu is
// refused with ERangeError instead of being read past the menu's names.
TEST(ScoreTableTest, SummaryNeedsAnAnswerPerRow) {
  const auto menu = MenuOfAnswers({"A"}, 1);
  const TScoreTable t{{1, 0}, {0, 1}};
  EXPECT_THROW(SummaryLines(menu, t, "."), ERangeError);
}
