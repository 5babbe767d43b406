// The history's journal: each finished test is kept beside records.dat until a save of the
// history holds it, the next start takes back exactly what the file lacks, and a journal cut
// short or damaged gives what it holds whole.

#include "HistoryJournal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "HistoryBuilder.h"
#include "TestSupport.h"

namespace {

class HistoryJournalTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string Path = Dir.File("records.journal");
  std::unique_ptr<TTrainingMenu> Menu =
      MakeMenu("和音", 2, {{{60, 64, 67}, "C"}, {{62, 65, 69}, "Dm"}});

  // A history of count tests; test n asked chord n % 2 and was answered 1, at day n.
  TRecordManager History(int count) {
    TRecordManager history;
    for (int n = 0; n < count; ++n) AddTest(history, *Menu, Day(n), {n % 2, 0}, {1, n % 2});
    return history;
  }
  static TDateTime Day(int n) { return At(2026, 1, 1) + n; }

  // Journals test n of History as entry index for each (index, n).
  void Journal(const std::vector<std::pair<int, int>>& entries) {
    const TRecordManager all = History(10);
    THistoryJournal journal(Path);
    for (const auto& [index, n] : entries) journal.Append(index, all.TimeOf(n), all.Items(n));
  }

  // Test n's stream form, to compare a history's entries with.
  TBytes FormOf(const TRecordManager& history, int i) {
    TMemoryStream stream;
    stream.WriteDouble(history.TimeOf(i));
    history.Items(i).SaveToStream(stream);
    return stream.Data();
  }
  TBytes FormOfTest(int n) { return FormOf(History(n + 1), n); }

  std::uintmax_t JournalSize() { return std::filesystem::file_size(Path); }
};

struct TRestoreCase {
  const char* Name;
  int InFile;                                // entries records.dat held
  std::vector<std::pair<int, int>> Entries;  // (index, test) in the journal
  std::vector<int> Restored;                 // the tests appended, in order
};

class JournalRestore : public HistoryJournalTest,
                       public ::testing::WithParamInterface<TRestoreCase> {};

}  // namespace

TEST_P(JournalRestore, AppendsWhatTheFileLacksAndKeepsItAtItsNewPlace) {
  const TRestoreCase& c = GetParam();
  Journal(c.Entries);
  TRecordManager history = History(c.InFile);
  THistoryJournal journal(Path);
  EXPECT_EQ(journal.Restore(history), static_cast<std::int32_t>(c.Restored.size()));
  ASSERT_EQ(history.Count(), c.InFile + static_cast<int>(c.Restored.size()));
  for (std::size_t k = 0; k < c.Restored.size(); ++k)
    EXPECT_EQ(FormOf(history, c.InFile + static_cast<int>(k)), FormOfTest(c.Restored[k])) << k;

  // The journal now holds just those tests, at their places in this history: a second start
  // that read the same file gives the same, and one whose file holds them gives nothing.
  if (c.Restored.empty()) {
    EXPECT_FALSE(std::filesystem::exists(Path));
    return;
  }
  TRecordManager again = History(c.InFile);
  EXPECT_EQ(THistoryJournal(Path).Restore(again), static_cast<std::int32_t>(c.Restored.size()));
  EXPECT_EQ(again.Count(), history.Count());
  EXPECT_EQ(THistoryJournal(Path).Restore(history), 0);
  EXPECT_FALSE(std::filesystem::exists(Path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRestore,
    ::testing::Values(
        TRestoreCase{"KilledBeforeTheSaveLanded", 2, {{2, 2}}, {2}},
        TRestoreCase{"SavedButNotYetEmptied", 3, {{2, 2}}, {}},
        TRestoreCase{"PartlySaved", 3, {{2, 2}, {3, 3}, {4, 4}}, {3, 4}},
        TRestoreCase{"NoFileYet", 0, {{0, 0}, {1, 1}}, {0, 1}},
        // records.dat damaged: one entry of five read whole; the journal's test follows it.
        TRestoreCase{"FileReadInPart", 1, {{5, 5}}, {5}}, TRestoreCase{"Empty", 4, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryJournalTest, NoJournalGivesNothingAndMakesNoFile) {
  TRecordManager history = History(2);
  EXPECT_EQ(THistoryJournal(Path).Restore(history), 0);
  EXPECT_EQ(history.Count(), 2);
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{});
}

TEST_F(HistoryJournalTest, AJournalCutShortOrDamagedGivesTheEntriesBeforeTheDamage) {
  Journal({{0, 0}, {1, 1}, {2, 2}});
  const TBytes whole = ReadFileBytes(Path);
  const std::size_t entry = (whole.size() - 8) / 3;  // three entries of one size
  struct TDamage {
    const char* Name;
    TBytes Bytes;
    int Restored;
  };
  TBytes flipped = whole;
  flipped[8 + entry + 10] ^= 0x40;  // inside the second entry
  TBytes longLength = whole;
  longLength[8 + 2 * entry + 3] = 0x7f;  // the third entry's length runs past the end
  TBytes foreign = whole;
  foreign[0] = 'X';
  for (const TDamage& d :
       {TDamage{"cut inside the last entry", TBytes(whole.begin(), whole.end() - 5), 2},
        TDamage{"cut inside its length", TBytes(whole.begin(), whole.end() - entry + 2), 2},
        TDamage{"a changed byte", flipped, 1}, TDamage{"a length past the end", longLength, 2},
        TDamage{"another program's file", foreign, 0},
        TDamage{"header only", TBytes(whole.begin(), whole.begin() + 8), 0}}) {
    SCOPED_TRACE(d.Name);
    WriteFileBytes(Path, d.Bytes);
    TRecordManager history;
    EXPECT_EQ(THistoryJournal(Path).Restore(history), d.Restored);
    ASSERT_EQ(history.Count(), d.Restored);
    for (int n = 0; n < d.Restored; ++n) EXPECT_EQ(FormOf(history, n), FormOfTest(n));
  }
}

TEST_F(HistoryJournalTest, ASaveThatHoldsEveryEntryEmptiesIt) {
  const TRecordManager all = History(10);
  THistoryJournal journal(Path);
  journal.Append(5, all.TimeOf(5), all.Items(5));
  journal.Append(6, all.TimeOf(6), all.Items(6));
  const auto full = JournalSize();
  journal.Covered(6);  // a save of the first six: entry 6 is not in it
  EXPECT_EQ(JournalSize(), full);
  journal.Covered(7);
  EXPECT_EQ(JournalSize(), 0u);
  journal.Covered(8);  // nothing left to empty
  EXPECT_EQ(JournalSize(), 0u);

  // It goes on after being emptied, header and all.
  journal.Append(7, all.TimeOf(7), all.Items(7));
  TRecordManager history = History(7);
  EXPECT_EQ(THistoryJournal(Path).Restore(history), 1);
  EXPECT_EQ(FormOf(history, 7), FormOfTest(7));

  journal.Remove();
  EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST_F(HistoryJournalTest, AJournalRestoredEmptiesOnceASaveHoldsItAndWhatFollowedIt) {
  Journal({{2, 2}});
  TRecordManager history = History(2);
  THistoryJournal journal(Path);
  ASSERT_EQ(journal.Restore(history), 1);
  journal.Append(3, Day(3), *MakeRecord(*Menu, {1, 1}, {1, 1}));
  const auto full = JournalSize();
  journal.Covered(3);  // the save started before the newest test
  EXPECT_EQ(JournalSize(), full);
  journal.Covered(4);
  EXPECT_EQ(JournalSize(), 0u);
  TRecordManager next = History(4);
  EXPECT_EQ(THistoryJournal(Path).Restore(next), 0);
}

TEST_F(HistoryJournalTest, AFolderThatCannotTakeItIsToldWithTheFileNamed) {
  const std::string path = Dir.File("missing/records.journal");
  const TRecordManager all = History(1);
  THistoryJournal journal(path);
  try {
    journal.Append(0, all.TimeOf(0), all.Items(0));
    FAIL() << "no failure";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path + " を書き込めません: ", 0), 0u) << e.what();
  }
}
