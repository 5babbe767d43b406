// Questions kept narrow: every value a record can hold, hostile ones from a file included, reads
// back and goes out in the stream form exactly as it came in.

#include "QuestionList.h"

#include <gtest/gtest.h>

#include <climits>

#include "TestRecord.h"
#include "TestSupport.h"

namespace {

// Width is the number of bytes expected for each stored value, one figure for the whole list.
struct TWidthCase {
  const char* Case;
  std::vector<TQuestion> Questions;
  unsigned Width;
};

// GoogleTest finds this overload by argument type and prints the case name when a test fails,
// instead of the raw bytes of the struct.
void PrintTo(const TWidthCase& c, std::ostream* os) { *os << c.Case; }

class QuestionListWidth : public ::testing::TestWithParam<TWidthCase> {};

// One byte holds chords 0 to 255 but answers only -1 to 254, because the unanswered mark -1 takes
// one of its 256 values; two bytes move the upper ends to 65535 and 65534. Other values need four
// bytes, and a single such value widens the whole list.
TEST_P(QuestionListWidth, KeepsEveryValueInTheNarrowestWidth) {
  const TWidthCase& c = GetParam();
  const TQuestionList list(c.Questions);
  EXPECT_EQ(list.Width(), c.Width);
  ASSERT_EQ(list.Size(), c.Questions.size());
  for (std::size_t i = 0; i < c.Questions.size(); ++i) {
    EXPECT_EQ(list.At(i).ChordIndex, c.Questions[i].ChordIndex) << i;
    EXPECT_EQ(list.At(i).Given, c.Questions[i].Given) << i;
  }

  // A record of these questions goes out byte for byte as it was read.
  TPayload form;
  // The stream form is a count, then a chord and an answer for each question as 32-bit integers,
  // then the menu. It does not depend on the width used in memory.
  form.I32(static_cast<std::int32_t>(c.Questions.size()));
  for (const TQuestion& q : c.Questions) form.I32(q.ChordIndex).I32(q.Given);
  TTrainingMenu menu;
  menu.QuestionCount = static_cast<std::int32_t>(c.Questions.size());
  TMemoryStream menuForm;
  menu.SaveToStream(menuForm);
  form.Raw(menuForm.Data());
  TMemoryStream in(form.Bytes());
  TTestRecord record;
  record.LoadFromStream(in);
  TMemoryStream out;
  record.SaveToStream(out);
  EXPECT_EQ(out.Data(), form.Bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuestionListWidth,
    ::testing::Values(TWidthCase{"Empty", {}, 1},
                      TWidthCase{"UnansweredAndAnswered", {{0, -1}, {5, 3}, {2, 2}}, 1},
                      TWidthCase{"ByteEdges", {{255, 254}, {0, -1}}, 1},
                      TWidthCase{"ChordPastAByte", {{256, 0}, {1, -1}}, 2},
                      TWidthCase{"AnswerPastAByte", {{0, 255}}, 2},
                      TWidthCase{"TwoByteEdges", {{65535, 65534}, {0, -1}}, 2},
                      TWidthCase{"PastTwoBytes", {{65536, 0}, {3, 65535}}, 4},
                      TWidthCase{"NegativeChord", {{-1, 0}}, 4},
                      TWidthCase{"AnswerBelowUnanswered", {{0, -2}}, 4},
                      TWidthCase{"Extremes", {{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {7, -1}}, 4}),
    [](const ::testing::TestParamInfo<TWidthCase>& info) { return std::string(info.param.Case); });

// Each widening has to carry the stored values over, above all -1, which must not come back as 255
// or 65535.
TEST(QuestionListTest, AValueThatDoesNotFitWidensTheListAndKeepsTheOthers) {
  TQuestionList list(std::vector<TQuestion>{{1, -1}, {2, 0}, {3, 254}});
  ASSERT_EQ(list.Width(), 1u);
  // 300 is above 254, the highest answer one byte can hold, so the list goes to two bytes; 70000
  // below is above 65535 and takes it to four.
  list.SetGiven(1, 300);
  EXPECT_EQ(list.Width(), 2u);
  list.PushBack({70000, -1});
  EXPECT_EQ(list.Width(), 4u);
  list.SetGiven(0, -1);
  list.PushBack({4, 4});
  const std::vector<std::pair<std::int32_t, std::int32_t>> expected{
      {1, -1}, {2, 300}, {3, 254}, {70000, -1}, {4, 4}};
  ASSERT_EQ(list.Size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.At(i).ChordIndex, expected[i].first) << i;
    EXPECT_EQ(list.At(i).Given, expected[i].second) << i;
  }
}

TEST(QuestionListTest, ALongTestDrawnOneQuestionAtATimeKeepsThemAll) {
  // Room doubles as questions come; past 255 the chords need a wider list.
  TQuestionList list;
  for (std::int32_t i = 0; i < 1000; ++i) {
    // Adding the question unanswered and then setting its answer means the step to two bytes, at
    // chord 256, happens with 256 answered questions already in the list.
    list.PushBack({i, -1});
    list.SetGiven(static_cast<std::size_t>(i), i % 7);
  }
  EXPECT_EQ(list.Width(), 2u);
  ASSERT_EQ(list.Size(), 1000u);
  for (std::size_t i = 0; i < list.Size(); ++i) {
    EXPECT_EQ(list.At(i).ChordIndex, static_cast<std::int32_t>(i));
    EXPECT_EQ(list.At(i).Given, static_cast<std::int32_t>(i % 7));
  }
  const TQuestionList copy = list;
  EXPECT_EQ(copy.At(999).ChordIndex, 999);
}

}  // namespace
