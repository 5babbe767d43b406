// Menus whose question count or answer count is as large as the file can say: read from a real
// menus.dat, started and run by the trainer, they neither crash nor allocate for what is not
// asked, and their answers are worked out once.

#include <gtest/gtest.h>

#include <limits>

#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestSupport.h"

namespace {

constexpr std::int32_t kHugeCount = std::numeric_limits<std::int32_t>::max();

std::unique_ptr<TTrainingMenu> MenuOf(std::int32_t questions,
                                      const std::vector<std::string>& names) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Sj("大きなメニュー");
  menu->QuestionCount = questions;
  std::int32_t note = 0;
  for (const std::string& name : names) {
    menu->AddChord(TChord{note % 128, (note + 4) % 128}, name);
    ++note;
  }
  return menu;
}

// The menu written to menus.dat in a temporary folder and read back by the library.
class HostileMenuTest : public ::testing::Test {
 protected:
  const TTrainingMenu& ThroughTheFile(std::unique_ptr<TTrainingMenu> menu) {
    TMenuManager written;
    written.Add(std::move(menu));
    written.SaveToFile(Dir.File("menus.dat"));
    Library.LoadFromFile(Dir.File("menus.dat"));
    EXPECT_EQ(Library.Count(), 1);
    return Library.Items(0);
  }

  TTempDir Dir;
  TMenuManager Library;
};

TBytes RecordForm(const TTestRecord& r) {
  TMemoryStream s;
  r.SaveToStream(s);
  return s.Data();
}

}  // namespace

TEST_F(HostileMenuTest, HugeQuestionCountRunsOneQuestionAtATime) {
  const TTrainingMenu& menu = ThroughTheFile(MenuOf(kHugeCount, {"C", "D", "E"}));
  ASSERT_EQ(menu.QuestionCount, kHugeCount);
  RandomSeed(77);
  TTrainer trainer;
  trainer.Start(menu);
  EXPECT_EQ(trainer.Record().QuestionCount(), kHugeCount);
  EXPECT_EQ(trainer.Record().ItemCount(), 0);  // nothing drawn before it is asked
  for (int step = 0; step < 3; ++step) {
    EXPECT_TRUE(trainer.CurrentNotes().empty());
    EXPECT_FALSE(trainer.Advance(0));
  }
  // Each question is drawn as it is reached; the record holds exactly what was asked.
  for (std::int32_t q = 0; q < 500; ++q) {
    ASSERT_EQ(trainer.Position(), q);
    ASSERT_EQ(trainer.Record().ItemCount(), q + 1);
    const std::int32_t chord = trainer.Record().ChordOf(q);
    ASSERT_GE(chord, 0);
    ASSERT_LT(chord, 3);
    EXPECT_EQ(trainer.CurrentNotes(), menu.ChordNotes(chord));
    EXPECT_EQ(trainer.CorrectAnswer(), chord);
    EXPECT_EQ(trainer.Record().GivenAnswer(q), -1);
    EXPECT_FALSE(trainer.Advance(q % 3));
    EXPECT_EQ(trainer.Record().GivenAnswer(q), q % 3);
  }
  // What the record's stream form holds of the test so far: the questions drawn, then the menu.
  const TBytes form = RecordForm(trainer.Record());
  TMemoryStream menuForm;
  menu.SaveToStream(menuForm);
  EXPECT_EQ(form.size(), 4 + 501 * 8 + menuForm.Data().size());
  EXPECT_EQ(TPayload().I32(501).Bytes(), TBytes(form.begin(), form.begin() + 4));
  // A new start drops the questions asked so far.
  trainer.Start(menu);
  EXPECT_EQ(trainer.Record().ItemCount(), 0);
  EXPECT_EQ(trainer.Position(), -3);
}

TEST_F(HostileMenuTest, DrawnWholeUpToTheLimitAndOneByOneAboveIt) {
  struct TCase {
    std::int32_t Questions;
    std::int32_t DrawnAtStart;
  };
  for (const TCase c : {TCase{TTestRecord::kDrawnAtOnce, TTestRecord::kDrawnAtOnce},
                        TCase{TTestRecord::kDrawnAtOnce + 1, 0}}) {
    SCOPED_TRACE(c.Questions);
    const TTrainingMenu& menu = ThroughTheFile(MenuOf(c.Questions, {"C", "D"}));
    TTestRecord record;
    record.Prepare(menu);
    EXPECT_EQ(record.ItemCount(), c.DrawnAtStart);
  }
}

TEST_F(HostileMenuTest, LongTestFinishedByAnsweringIsStoredWhole) {
  const std::int32_t questions = TTestRecord::kDrawnAtOnce + 5;
  const TTrainingMenu& menu = ThroughTheFile(MenuOf(questions, {"C", "D", "c"}));
  TTrainer trainer;
  trainer.Start(menu);
  std::int32_t answered = 0;
  for (std::int32_t step = 0;; ++step) {
    if (trainer.Position() >= 0) ++answered;
    if (trainer.Advance(step % 2)) break;
    ASSERT_LT(step, questions + 3);
  }
  EXPECT_EQ(answered, questions);
  ASSERT_EQ(trainer.Record().ItemCount(), questions);
  TRecordManager history;
  history.Add(trainer.Record());
  history.SaveToFile(Dir.File("records.dat"));
  TRecordManager loaded;
  loaded.LoadFromFile(Dir.File("records.dat"));
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(RecordForm(loaded.Items(0)), RecordForm(trainer.Record()));
  EXPECT_EQ(loaded.Items(0).ItemCount(), questions);
}

TEST_F(HostileMenuTest, TwoThousandAnswersAreWorkedOutOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back(Sj(("和音" + std::to_string(i)).c_str()));
  // Voicings and case variants of some of them join their answers.
  names.push_back(names[7]);
  names.push_back(Sj("ＡＢＣ"));
  names.push_back(Sj("ａｂｃ"));
  names.push_back(names[1999]);
  const TTrainingMenu& menu = ThroughTheFile(MenuOf(30, names));
  TTrainer trainer;
  trainer.Start(menu);
  const TTrainingMenu& copy = *trainer.Menu();
  ASSERT_EQ(copy.AnswerCount(), 2001);
  for (std::int32_t a = 0; a < 2000; ++a)
    ASSERT_EQ(copy.AnswerName(a), names[static_cast<std::size_t>(a)]);
  EXPECT_EQ(copy.AnswerName(2000), Sj("ＡＢＣ"));
  EXPECT_EQ(copy.AnswerOf(2000), 7);
  EXPECT_EQ(copy.AnswerOf(2002), 2000);
  EXPECT_EQ(copy.AnswerOf(2003), 1999);
  // The voicings of answer 7 take turns; the case variant is not a voicing of ＡＢＣ.
  EXPECT_EQ(copy.PickChordOfAnswer(7, 0), copy.ChordNotes(7));
  EXPECT_EQ(copy.PickChordOfAnswer(7, 1), copy.ChordNotes(2000));
  EXPECT_EQ(copy.PickChordOfAnswer(2000, 1), copy.ChordNotes(2001));
  for (int q = 0; q < 3; ++q) trainer.Advance(0);
  const std::int32_t chord = trainer.Record().ChordOf(0);
  EXPECT_EQ(trainer.CorrectAnswer(), copy.AnswerOf(chord));
}

// The answers worked out from folded, hashed names are those of comparing every pair of names
// as SameAnswerName does, first match first.
TEST(AnswerIndexTest, AgreesWithComparingEveryPair) {
  const std::vector<std::string> names = {Sj("C4"),
                                          Sj("c4"),
                                          Sj("Ｃ４"),
                                          Sj("ｃ４"),
                                          Sj("ドミソ"),
                                          Sj("どみそ"),
                                          Sj("ﾄﾞﾐｿ"),
                                          Sj("Ⅲ"),
                                          Sj("ⅲ"),
                                          Sj("Σ"),
                                          Sj("σ"),
                                          Sj("Я"),
                                          Sj("я"),
                                          Sj("C4"),
                                          Sj("ΑΒ"),
                                          Sj("αβ"),
                                          Sj(""),
                                          Sj("c4 "),
                                          std::string("\x81", 1),
                                          std::string("\xFF", 1)};
  TTrainingMenu menu;
  for (const std::string& name : names) menu.AddChord(TChord{60}, name);
  std::vector<std::string> firsts;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::size_t a = 0;
    while (a < firsts.size() && !SameAnswerName(firsts[a], names[i])) ++a;
    if (a == firsts.size()) firsts.push_back(names[i]);
    SCOPED_TRACE(i);
    EXPECT_EQ(menu.AnswerOf(static_cast<std::int32_t>(i)), static_cast<std::int32_t>(a));
  }
  EXPECT_EQ(menu.AnswerNames(), firsts);
  // A chord added later joins the answers at once.
  menu.AddChord(TChord{61}, Sj("Ｃ４"));
  EXPECT_EQ(menu.AnswerOf(static_cast<std::int32_t>(names.size())), menu.AnswerOf(2));
}
