// Menus whose question count or answer count is as large as the file can say: read from a real
// menus.dat, started and run by the trainer, they neither crash nor allocate for what is not
// asked, and their answers are worked out once. A title or chord name beyond the longest a menu
// may hold is damage, in menus.dat, in records.dat and in a menu file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <limits>

#include "MenuExchange.h"
#include "MenuManager.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestSupport.h"
#include "Trainer.h"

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
  const TBytes form = StreamForm(trainer.Record());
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
  EXPECT_EQ(StreamForm(loaded.Items(0)), StreamForm(trainer.Record()));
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

// ---- titles and chord names beyond kMaxTextBytes ----

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The second menu of a file (after the default menu): its title and its one chord's name of
// these lengths. Texts of mebibytes are zeros, the file built without deflating them.
struct TLongTextCase {
  const char* Case;
  std::size_t TitleBytes;
  std::size_t NameBytes;
  const char* Message;  // the error's text, or nullptr when the file is read whole
};
TONFALO_PRINT_CASE(TLongTextCase)

// A zlib file whose payload is before, then the menu of the case.
TBytes FileWith(const TBytes& before, const TLongTextCase& c) {
  if (c.TitleBytes >= kMiB) {
    const TBytes head =
        TPayload().Raw(before).I32(30).I32(static_cast<std::int32_t>(c.TitleBytes)).Bytes();
    return ZerosZlib(head, c.TitleBytes / kMiB + 2);
  }
  TTrainingMenu menu;
  menu.Title = std::string(c.TitleBytes, 't');
  menu.QuestionCount = 30;
  menu.AddChord(TChord{60, 64}, std::string(c.NameBytes, 'n'));
  TMemoryStream form;
  menu.SaveToStream(form);
  return Compress(TPayload().Raw(before).Raw(form.Data()).Bytes());
}

TBytes DefaultMenuForm() {
  TMemoryStream form;
  MakeDefaultMenu()->SaveToStream(form);
  return form.Data();
}

class LongTextTest : public ::testing::TestWithParam<TLongTextCase> {
 protected:
  // Runs load, and returns the text of the read error it throws, or "" when it throws none.
  template <class F>
  static std::string ReadError(F&& load) {
    try {
      load();
    } catch (const EReadError& e) {
      return e.what();
    }
    return "";
  }

  TTempDir Dir;
};

}  // namespace

TEST_P(LongTextTest, RefusedAsDamageKeepingWhatCameBefore) {
  const TLongTextCase& c = GetParam();
  const TBytes good = DefaultMenuForm();
  const auto started = std::chrono::steady_clock::now();

  // menus.dat: the default menu stays, the long one is damage.
  const std::string menus = Dir.File("menus.dat");
  WriteFileBytes(menus, FileWith(TPayload().I32(2).Raw(good).Bytes(), c));
  TMenuManager library;
  const std::string menusError = ReadError([&] { library.LoadFromFile(menus); });

  // A menu file to import: nothing of it is taken.
  const std::string exchange = Dir.File("hand.menus");
  WriteFileBytes(exchange, ReadFileBytes(menus));
  TMenuManager target;
  target.Add(MakeDefaultMenu());
  const std::string importError = ReadError([&] { ImportMenus(exchange, target); });

  // records.dat: the entry before stays, the entry whose menu is too long is damage.
  TTestRecord record;
  RandomSeed(5);
  record.Prepare(*MakeDefaultMenu());
  TMemoryStream entries;
  entries.WriteInt32(2);
  entries.WriteDouble(40180.5);
  record.SaveToStream(entries);
  entries.WriteDouble(40181.5);
  entries.WriteInt32(0);  // no questions, then the menu
  const std::string records = Dir.File("records.dat");
  WriteFileBytes(records, FileWith(entries.Data(), c));
  TRecordManager history;
  const std::string recordsError = ReadError([&] { history.LoadFromFile(records); });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%s: three loads in %.3f s\n", c.Case, seconds);

  if (!c.Message) {
    EXPECT_EQ(menusError, "");
    EXPECT_EQ(importError, "");
    EXPECT_EQ(recordsError, "");
    ASSERT_EQ(library.Count(), 2);
    EXPECT_EQ(library.Items(1).Title.size(), c.TitleBytes);
    EXPECT_EQ(target.Count(), 3);
    EXPECT_EQ(history.Count(), 2);
    return;
  }
  EXPECT_EQ(menusError, menus + " を読めません: " + c.Message);
  ASSERT_EQ(library.Count(), 1);
  EXPECT_TRUE(library.Items(0).SameAs(*MakeDefaultMenu()));
  EXPECT_EQ(importError, exchange + " を読めません: " + c.Message);
  EXPECT_EQ(target.Count(), 1);
  EXPECT_EQ(recordsError, records + " を読めません: " + c.Message);
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.TimeOf(0), 40180.5);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongTextTest,
    ::testing::Values(
        TLongTextCase{"TitleAndNameAtTheLimit", TTrainingMenu::kMaxTextBytes,
                      TTrainingMenu::kMaxTextBytes, nullptr},
        TLongTextCase{
            "TitleOneByteOver", TTrainingMenu::kMaxTextBytes + 1, 1,
            "メニューの題名の長さ (4097) が 4096 バイトを超えていて、データが壊れています"},
        TLongTextCase{"ChordNameOneByteOver", 1, TTrainingMenu::kMaxTextBytes + 1,
                      "和音の名前の長さ (4097) が 4096 バイトを超えていて、データが壊れています"},
        // 64 MiB of title in a file of 64 KB, and 300 MiB in 300 KB.
        TLongTextCase{
            "TitleOf64MiB", 64 * kMiB, 0,
            "メニューの題名の長さ (67108864) が 4096 バイトを超えていて、データが壊れています"},
        TLongTextCase{
            "TitleOf300MiB", 300 * kMiB, 0,
            "メニューの題名の長さ (314572800) が 4096 バイトを超えていて、データが壊れています"}),
    [](const auto& info) { return std::string(info.param.Case); });
