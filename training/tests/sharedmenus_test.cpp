// Records of the same menu share one menu object in the history, and nothing of it shows in
// any record's stream form or in the file.

#include <gtest/gtest.h>

#include "HistoryNumbers.h"
#include "Random.h"
#include "RecordManager.h"
#include "TestSupport.h"
#include "Trainer.h"

namespace {

// A finished test of menu, answered in turn.
std::unique_ptr<TTestRecord> Finished(const TTrainingMenu& menu, std::int32_t seed) {
  RandomSeed(seed);
  TTrainer trainer;
  trainer.Start(menu);
  std::int32_t a = 0;
  while (!trainer.Advance(a)) a = (a + 1) % 3;
  return trainer.Record().Clone();
}

// Menus that are the same, and menus that differ only in one small thing.
std::vector<std::unique_ptr<TTrainingMenu>> Menus() {
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  menus.push_back(MakeDefaultMenu());
  menus.push_back(MakeDefaultMenu());  // the same as the first, another object
  menus.push_back(MakeDefaultMenu());
  menus.back()->Title = Sj("でふぉると 6").replace(0, 2, Sj("デ"));  // another title
  menus.push_back(MakeDefaultMenu());
  menus.back()->QuestionCount = 5;
  auto notes = std::make_unique<TTrainingMenu>();
  notes->Title = menus[0]->Title;
  notes->QuestionCount = 30;
  for (std::int32_t i = 0; i < menus[0]->ChordCount(); ++i) {
    TChord chord = menus[0]->ChordNotes(i);
    if (i == 5) chord.pop_back();  // one note fewer in the last chord
    notes->AddChord(chord, menus[0]->ChordName(i));
  }
  menus.push_back(std::move(notes));
  return menus;
}

class SharedMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    History.Clock = [this] { return 45000.0 + 0.25 * Ticks++; };
    const auto menus = Menus();
    for (int i = 0; i < 40; ++i) {
      Records.push_back(Finished(*menus[static_cast<std::size_t>(i * 7 % 5)], i + 1));
      History.Add(*Records.back());
    }
  }

  TTempDir Dir;
  TRecordManager History;
  std::vector<std::unique_ptr<TTestRecord>> Records;
  int Ticks = 0;
};

}  // namespace

TEST_F(SharedMenusTest, SameMenusAreOneObjectFromAddAndFromTheFile) {
  History.SaveToFile(Dir.File("records.dat"));
  TRecordManager loaded;
  loaded.LoadFromFile(Dir.File("records.dat"));
  for (const TRecordManager* history : {&History, &loaded}) {
    ASSERT_EQ(history->Count(), 40);
    EXPECT_EQ(history->MenuCount(), 4u);  // menus 0 and 1 are the same
    for (std::int32_t i = 0; i < 40; ++i) {
      for (std::int32_t j = 0; j < 40; ++j) {
        const TTrainingMenu* a = history->Items(i).Menu();
        const TTrainingMenu* b = history->Items(j).Menu();
        ASSERT_EQ(a == b, a->SameAs(*b)) << i << " " << j;
      }
    }
  }
  // The numbering is the one SameAs gives: menu 0 and menu 1 share a number.
  EXPECT_EQ(MenuNumbers(History), MenuNumbers(loaded));
  // Entry 0 holds menu 0, entry 3 menu 1 (the same menu), entry 1 menu 2 (another title).
  const std::vector<std::int32_t> numbers = MenuNumbers(History);
  EXPECT_EQ(numbers[0], numbers[3]);
  EXPECT_NE(numbers[0], numbers[1]);
}

TEST_F(SharedMenusTest, EveryRecordAndTheFileStayByteForByte) {
  History.SaveToFile(Dir.File("records.dat"));
  const TBytes payload = Decompress(ReadFileBytes(Dir.File("records.dat")));
  // The payload is what records holding their own copies write.
  TPayload expected;
  expected.I32(40);
  for (std::size_t i = 0; i < Records.size(); ++i) {
    TMemoryStream time;
    time.WriteDouble(45000.0 + 0.25 * static_cast<double>(i));
    expected.Raw(time.Data()).Raw(StreamForm(*Records[i]));
  }
  EXPECT_EQ(payload, expected.Bytes());

  TRecordManager loaded;
  loaded.LoadFromFile(Dir.File("records.dat"));
  for (std::int32_t i = 0; i < 40; ++i)
    EXPECT_EQ(StreamForm(loaded.Items(i)), StreamForm(*Records[static_cast<std::size_t>(i)]));
  loaded.SaveToFile(Dir.File("again.dat"));
  EXPECT_EQ(Decompress(ReadFileBytes(Dir.File("again.dat"))), payload);
  // A snapshot taken before more tests are added saves the history as it was.
  const THistorySnapshot snapshot = loaded.Snapshot();
  loaded.Add(*Records[0]);
  snapshot.SaveToFile(Dir.File("snapshot.dat"));
  EXPECT_EQ(Decompress(ReadFileBytes(Dir.File("snapshot.dat"))), payload);
}

// A long history of menus that repeat, in runs and alternating, long and short, and menus that
// differ from another only in their last bytes: each record loads as it was saved, and records
// of the same menu share it.
TEST(SharedMenusLoadTest, RepeatedMenusLoadAsSavedAcrossChunksWhateverTheirOrder) {
  std::vector<std::unique_ptr<TTrainingMenu>> menus = Menus();
  auto tiny = std::make_unique<TTrainingMenu>();  // shorter than the bytes first looked at
  tiny->QuestionCount = 1;
  const std::int32_t c[] = {60};
  tiny->AddChord(c, "C");
  menus.push_back(std::move(tiny));
  auto lastNameDiffers = std::make_unique<TTrainingMenu>();
  lastNameDiffers->Title = menus[0]->Title;
  lastNameDiffers->QuestionCount = menus[0]->QuestionCount;
  const std::int32_t chords = menus[0]->ChordCount();
  for (std::int32_t i = 0; i < chords; ++i)
    lastNameDiffers->AddChord(menus[0]->ChordNotes(i),
                              menus[0]->ChordName(i) + (i == chords - 1 ? "'" : ""));
  menus.push_back(std::move(lastNameDiffers));

  TTempDir dir;
  TRecordManager history;
  int ticks = 0;
  history.Clock = [&ticks] { return 45000.0 + 0.25 * ticks++; };
  std::vector<std::unique_ptr<TTestRecord>> records;
  for (int i = 0; i < 3000; ++i) {  // several 64 KiB chunks of payload
    const std::size_t menu = i < 1000 ? (i / 50) % menus.size() : (i * 7) % menus.size();
    records.push_back(Finished(*menus[menu], i + 1));
    history.Add(*records.back());
  }
  history.SaveToFile(dir.File("records.dat"));
  TRecordManager loaded;
  loaded.LoadFromFile(dir.File("records.dat"));
  ASSERT_EQ(loaded.Count(), 3000);
  EXPECT_EQ(loaded.MenuCount(), 6u);  // menus 0 and 1 are the same
  for (std::int32_t i = 0; i < loaded.Count(); ++i)
    ASSERT_EQ(StreamForm(loaded.Items(i)), StreamForm(*records[static_cast<std::size_t>(i)])) << i;
  EXPECT_EQ(MenuNumbers(loaded), MenuNumbers(history));
  for (std::int32_t i = 1; i < loaded.Count(); ++i) {
    const TTrainingMenu* a = loaded.Items(i - 1).Menu();
    const TTrainingMenu* b = loaded.Items(i).Menu();
    ASSERT_EQ(a == b, a->SameAs(*b)) << i;
  }
}

TEST_F(SharedMenusTest, CloneOfAnEntryIsItsOwnDeepCopy) {
  const TTestRecord& entry = History.Items(3);
  const auto clone = entry.Clone();
  EXPECT_NE(clone->Menu(), entry.Menu());
  EXPECT_TRUE(clone->Menu()->SameAs(*entry.Menu()));
  EXPECT_EQ(StreamForm(*clone), StreamForm(entry));
  clone->SetGivenAnswer(0, 5);
  EXPECT_NE(History.Items(3).GivenAnswer(0), 5);
  // Changing the record given to Add afterwards leaves the entry as it was.
  Records[4]->SetGivenAnswer(0, 99);
  EXPECT_NE(History.Items(4).GivenAnswer(0), 99);
}
