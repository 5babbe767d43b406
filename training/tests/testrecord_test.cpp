/*
 * Checks a test record and the trainer that fills it. A record is prepared from a menu: it takes
 * its own copy, draws one chord per question from the global random generator and starts with
 * every answer at -1. The trainer steps through such a record, counting up from -3 through a
 * lead-in before the first question, and stores the answers it is given. Since the generator is
 * shared state, tests that depend on the draws seed it first and replay the sequence to compare.
 * Refused menus and streams must leave the record, and a refused start the trainer, as they were.
 */
#include "TestRecord.h"

#include <gtest/gtest.h>

#include "Errors.h"
#include "MenuManager.h"
#include "Random.h"
#include "TestSupport.h"
#include "Trainer.h"

namespace {

// Two chords make each draw 0 or 1. The question count is left to the caller, so negative and zero
// counts can be tried on an otherwise good menu.
TTrainingMenu TwoChordMenu(std::int32_t questions) {
  TTrainingMenu m;
  m.Title = "two";
  m.QuestionCount = questions;
  m.AddChord(TChord{60, 64, 67}, "C");
  m.AddChord(TChord{62, 65, 69}, "Dm");
  return m;
}

}  // namespace

TEST(TestRecordTest, NewRecordIsEmpty) {
  TTestRecord r;
  EXPECT_EQ(r.Menu(), nullptr);
  EXPECT_EQ(r.QuestionCount(), 0);
  EXPECT_EQ(r.ItemCount(), 0);
  // Written with an empty menu so the form can be read back.
  EXPECT_EQ(StreamForm(r), TPayload().I32(0).I32(0).I32(0).I32(0).Bytes());
}

TEST(TestRecordTest, PrepareDrawsOneRandomIntPerQuestion) {
  const auto menu = TwoChordMenu(30);
  RandomSeed(4357);
  std::vector<std::int32_t> expected;
  // Draws the expected chords directly, then the seed is set again so that Prepare meets the same
  // sequence. An extra or missing draw in Prepare would shift it.
  for (int i = 0; i < 30; ++i) expected.push_back(RandomInt(2));
  RandomSeed(4357);
  TTestRecord r;
  r.Prepare(menu);
  EXPECT_EQ(r.QuestionCount(), 30);
  ASSERT_EQ(r.ItemCount(), 30);
  for (std::int32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(r.ChordOf(i), expected[static_cast<std::size_t>(i)]);
    EXPECT_EQ(r.GivenAnswer(i), -1);
    EXPECT_EQ(r.CorrectAnswer(i), r.ChordOf(i));
  }
  EXPECT_TRUE(r.Menu()->SameAs(menu));
  // The record must hold a copy; a pointer to the caller's menu would dangle once that menu is
  // gone.
  EXPECT_NE(r.Menu(), &menu);
  // The next draw is the 31st output.
  const std::int32_t next = RandomInt(1000);
  RandomSeed(4357);
  // Throws away thirty draws from the same seed to reach the 31st, showing that Prepare used up
  // exactly one output per question.
  for (int i = 0; i < 30; ++i) RandomInt(2);
  EXPECT_EQ(next, RandomInt(1000));
}

TEST(TestRecordTest, DefaultMenuRecordIs434Bytes) {
  const auto menu = MakeDefaultMenu();
  TTestRecord r;
  RandomSeed(7);
  r.Prepare(*menu);
  for (std::int32_t i = 0; i < 30; ++i) r.SetGivenAnswer(i, r.ChordOf(i) == 2 ? 2 : 0);
  const TBytes bytes = StreamForm(r);
  // 4 bytes of count, 30 questions of 8 bytes and 190 bytes of menu make 434.
  ASSERT_EQ(bytes.size(), 434u);
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 4), HexBytes("1E000000"));
  for (std::int32_t i = 0; i < 30; ++i) {
    TPayload q;
    q.I32(r.ChordOf(i)).I32(r.GivenAnswer(i));
    // Question i is a pair of integers, chord then answer, behind the 4-byte count. Question 2,
    // for example, starts at byte 20.
    const auto at = bytes.begin() + 4 + 8 * i;
    EXPECT_EQ(TBytes(at, at + 8), q.Bytes());
  }
  TMemoryStream menuForm;
  menu->SaveToStream(menuForm);
  // 4 + 30 * 8 = 244 is where the menu begins, and it runs to the end of the record.
  EXPECT_EQ(TBytes(bytes.begin() + 244, bytes.end()), menuForm.Data());
}

TEST(TestRecordTest, WrittenAndReadBackAnswersAlike) {
  const auto menu = MakeDefaultMenu();
  TTestRecord r;
  RandomSeed(11);
  r.Prepare(*menu);
  // Runs through 0 to 5, so neighbouring questions carry different answers and a shifted read
  // would show.
  for (std::int32_t i = 0; i < 30; ++i) r.SetGivenAnswer(i, (i * 7) % 6);
  TMemoryStream s;
  r.SaveToStream(s);
  s.Rewind();
  TTestRecord back;
  back.LoadFromStream(s);
  ASSERT_EQ(back.QuestionCount(), 30);
  for (std::int32_t i = 0; i < 30; ++i) {
    EXPECT_EQ(back.ChordOf(i), r.ChordOf(i));
    EXPECT_EQ(back.GivenAnswer(i), r.GivenAnswer(i));
    EXPECT_EQ(back.CorrectAnswer(i), r.CorrectAnswer(i));
  }
  EXPECT_TRUE(back.Menu()->SameAs(*menu));

  auto clone = r.Clone();
  clone->SetGivenAnswer(0, 5);
  // Both sides are changed, to 5 and to 1, so storage shared between record and clone would show
  // in the check below.
  r.SetGivenAnswer(0, 1);
  EXPECT_EQ(clone->GivenAnswer(0), 5);
  EXPECT_EQ(StreamForm(*r.Clone()), StreamForm(r));
}

TEST(TestRecordTest, QuestionCountComesFromTheMenuCopy) {
  // A hand-made stream: 2 questions stored, the menu asks 5.
  TTrainingMenu menu = TwoChordMenu(5);
  TMemoryStream menuForm;
  menu.SaveToStream(menuForm);
  // Two stored questions, chord 0 answered 1 and chord 1 not answered, followed by a menu that
  // asks five. The two numbers may differ in a loaded record, so a loop over stored answers has to
  // stop at ItemCount, not QuestionCount.
  TMemoryStream s(TPayload().I32(2).I32(0).I32(1).I32(1).I32(-1).Raw(menuForm.Data()).Bytes());
  TTestRecord r;
  r.LoadFromStream(s);
  EXPECT_EQ(r.QuestionCount(), 5);
  EXPECT_EQ(r.ItemCount(), 2);
  EXPECT_EQ(r.GivenAnswer(1), -1);
}

TEST(TestRecordTest, DeletingTheLibraryMenuChangesNothing) {
  TMenuManager library;
  library.Add(MakeDefaultMenu());
  TTestRecord r;
  r.Prepare(library.Items(0));
  const TBytes before = StreamForm(r);
  // Deletes the very menu the record was prepared from. The form stays the same only because the
  // record keeps its own copy.
  library.Delete(0);
  EXPECT_EQ(StreamForm(r), before);
}

TEST(TestRecordTest, PrepareRefusesBadMenusBeforeChangingAnything) {
  TTestRecord r;
  r.Prepare(TwoChordMenu(3));
  const TBytes before = StreamForm(r);

  TTrainingMenu negative = TwoChordMenu(-1);
  EXPECT_THROW(r.Prepare(negative), ERangeError);
  TTrainingMenu noChords;
  noChords.QuestionCount = 4;
  // Seeded just before the refused call, so the draw below equals the first one after this seed
  // only if Prepare checks the menu before drawing.
  RandomSeed(5);
  EXPECT_THROW(r.Prepare(noChords), ERangeError);
  EXPECT_EQ(StreamForm(r), before);
  // Nothing was drawn.
  const double next = RandomFloat();
  RandomSeed(5);
  EXPECT_EQ(RandomFloat(), next);

  // Without questions no chord has to be drawn, so the missing chords do no harm.
  TTrainingMenu empty;  // no chords and no questions is a valid, empty test
  EXPECT_NO_THROW(r.Prepare(empty));
  EXPECT_EQ(r.ItemCount(), 0);
}

TEST(TestRecordTest, HostileQuestionCountIsRefused) {
  TMemoryStream negative(TPayload().I32(-1).Bytes());
  // The count is positive and passes the sign check. It fails because a single integer follows,
  // far less than the questions it promises.
  TMemoryStream huge(TPayload().I32(0x7FFFFFFF).I32(0).Bytes());
  TTestRecord r;
  EXPECT_THROW(r.LoadFromStream(negative), EReadError);
  EXPECT_THROW(r.LoadFromStream(huge), EReadError);
  // Neither failed load may leave a half-filled record behind.
  EXPECT_EQ(r.Menu(), nullptr);
}

// ---- the trainer ----

struct TStep {
  // Position and the notes and correct answer below are expected before Advance is called;
  // Finished is what Advance then returns for Answer.
  std::int32_t Position;
  bool HasNotes;
  std::int32_t Correct;  // -2: the chord's answer
  std::int32_t Answer;
  bool Finished;
};

TEST(TrainerTest, StateTableOfAOneQuestionTest) {
  TTrainingMenu menu = TwoChordMenu(1);
  TTrainer t;
  EXPECT_EQ(t.Menu(), nullptr);
  t.Start(menu);
  // Three lead-in steps, then the one question. The lead-in passes the answer 4, which must not
  // end up in the record.
  const TStep steps[] = {
      {-3, false, -1, 4, false},
      {-2, false, -1, 4, false},
      {-1, false, -1, 4, false},
      {0, true, -2, 1, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Position);
    EXPECT_EQ(t.Position(), step.Position);
    if (step.HasNotes) {
      // The chord is drawn without a fixed seed, so the expected notes and answer are looked up
      // from the record instead of written into the table.
      const std::int32_t chord = t.Record().ChordOf(0);
      EXPECT_EQ(t.CurrentNotes(), menu.ChordNotes(chord));
      EXPECT_EQ(t.CorrectAnswer(), menu.AnswerOf(chord));
    } else {
      EXPECT_TRUE(t.CurrentNotes().empty());
      EXPECT_EQ(t.CorrectAnswer(), step.Correct);
    }
    EXPECT_EQ(t.Advance(step.Answer), step.Finished);
    EXPECT_EQ(t.Record().GivenAnswer(0), step.HasNotes ? step.Answer : -1);
  }
  // Finished: nothing to play, no correct answer, and further calls change nothing.
  EXPECT_EQ(t.Position(), 1);
  EXPECT_TRUE(t.CurrentNotes().empty());
  EXPECT_EQ(t.CorrectAnswer(), -1);
  // A finished trainer keeps returning true. The answer 0 passed here must not overwrite the
  // stored 1, nor move the position.
  EXPECT_TRUE(t.Advance(0));
  EXPECT_EQ(t.Position(), 1);
  EXPECT_EQ(t.Record().GivenAnswer(0), 1);
}

TEST(TrainerTest, StartMidTestRedrawsAndDropsAnswers) {
  const auto menu = MakeDefaultMenu();
  TTrainer t;
  RandomSeed(3);
  t.Start(*menu);
  // Three steps use up the lead-in and seven answer questions 0 to 6, so the second Start has real
  // answers to drop.
  for (int i = 0; i < 10; ++i) t.Advance(1);
  t.Start(*menu);
  EXPECT_EQ(t.Position(), -3);
  ASSERT_EQ(t.Record().ItemCount(), 30);
  for (std::int32_t i = 0; i < 30; ++i) EXPECT_EQ(t.Record().GivenAnswer(i), -1);
  EXPECT_TRUE(t.Menu()->SameAs(*menu));
}

TEST(TrainerTest, ZeroQuestionsFinishAfterTheLeadIn) {
  TTrainingMenu menu = TwoChordMenu(0);
  TTrainer t;
  t.Start(menu);
  EXPECT_FALSE(t.Advance(0));
  EXPECT_FALSE(t.Advance(0));
  // The steps go from -3 to -2, -1 and 0. Position 0 already equals the question count, so the
  // third call reports the end without a question having been shown.
  EXPECT_TRUE(t.Advance(0));
  EXPECT_TRUE(t.CurrentNotes().empty());
}

TEST(TrainerTest, FailedStartKeepsThePosition) {
  const auto menu = MakeDefaultMenu();
  TTrainer t;
  t.Start(*menu);
  t.Advance(0);
  // Two steps bring the position to -1, a value that differs from the -3 of a fresh start, so a
  // reset by the refused Start would be seen.
  t.Advance(0);
  TTrainingMenu bad;
  bad.QuestionCount = -3;
  EXPECT_THROW(t.Start(bad), ERangeError);
  EXPECT_EQ(t.Position(), -1);
  TTrainingMenu noChords;
  noChords.QuestionCount = 2;
  EXPECT_THROW(t.Start(noChords), ERangeError);
  EXPECT_EQ(t.Position(), -1);
  EXPECT_TRUE(t.Menu()->SameAs(*menu));
}
