// The most confused pair of a score table and the practice menu made of it.

#include "ConfusionPractice.h"

#include <gtest/gtest.h>

#include "HistoryBuilder.h"
#include "TestSupport.h"

namespace {

TEST(MostConfusedPairTest, LargestSumOfTheTwoCellsTiesToAnswerOrder) {
  struct TCase {
    const char* Name;
    TScoreTable Table;
    std::int32_t First, Second, Count;  // First -1: no confusion
  };
  const TCase cases[] = {
      {"None", {{5, 0, 0}, {0, 4, 0}, {0, 0, 3}}, -1, -1, 0},
      {"Empty", {}, -1, -1, 0},
      // 0-2: 1 + 3 = 4 beats 1-2 at 3 and 0-1 at 2; 2 was taken for 0 more often.
      {"SumOfBothCells", {{5, 2, 1}, {0, 4, 3}, {3, 0, 2}}, 2, 0, 4},
      // 0-1 and 1-2 both 2: the pair first in answer order.
      {"TieGoesToTheEarlierPair", {{5, 1, 0}, {1, 4, 2}, {0, 0, 3}}, 0, 1, 2},
      {"TieInsideThePairKeepsAnswerOrder", {{1, 0, 0}, {0, 1, 2}, {0, 2, 1}}, 1, 2, 4},
      {"OneWay", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 2, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto pair = MostConfusedPair(c.Table);
    if (c.First < 0) {
      EXPECT_FALSE(pair.has_value());
      continue;
    }
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->First, c.First);
    EXPECT_EQ(pair->Second, c.Second);
    EXPECT_EQ(pair->Count, c.Count);
  }
}

TEST(ConfusionMenuTest, EveryVoicingOfTheTwoAnswersInMenuOrder) {
  const auto menu = MakeMenu("和音", 30,
                             {{{60, 64, 67}, "ドミソ"},
                              {{62, 67, 71}, "レソシ"},
                              {{64, 67, 72}, "ミソド"},
                              {{74, 79, 83}, "レソシ"},
                              {{76, 79, 84}, "みそど"}});
  // Answers: ドミソ 0, レソシ 1, ミソド 2 (みそど is a name of its own: kana type counts).
  ASSERT_EQ(menu->AnswerCount(), 4);
  const auto practice = MakeConfusionMenu(*menu, {2, 1, 7});
  EXPECT_EQ(practice->Title, Sj("練習: ミソド・レソシ"));
  EXPECT_EQ(practice->QuestionCount, 30);
  ASSERT_EQ(practice->ChordCount(), 3);
  EXPECT_EQ(practice->ChordName(0), Sj("レソシ"));
  EXPECT_EQ(practice->ChordNotes(0), (TChord{62, 67, 71}));
  EXPECT_EQ(practice->ChordName(1), Sj("ミソド"));
  EXPECT_EQ(practice->ChordNotes(2), (TChord{74, 79, 83}));
  EXPECT_EQ(practice->AnswerCount(), 2);

  // Names that are one answer by letter case come along under their own names.
  const auto cased = MakeMenu("c", 10, {{{60}, "C4"}, {{62}, "D4"}, {{72}, "c4"}});
  const auto both = MakeConfusionMenu(*cased, {0, 1, 1});
  EXPECT_EQ(both->Title, Sj("練習: C4・D4"));
  ASSERT_EQ(both->ChordCount(), 3);
  EXPECT_EQ(both->ChordName(2), "c4");
}

}  // namespace
