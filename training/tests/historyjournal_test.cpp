// The history's journal: each finished test is kept beside records.dat until a save of the
// history holds it, and the next start takes back exactly what the file lacks. A damaged journal
// gives every entry in it that is whole, a journal of another history gives nothing, and
// whatever is not as this program leaves it is kept aside whole and told.

#include "HistoryJournal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "HistoryBuilder.h"
#include "TestSupport.h"

namespace {

constexpr std::size_t kHeader = 20;  // "TonfaloK", base count, base hash, CRC-32

// The header of the journals the previous version wrote, in front of entries of today's form.
TBytes OldForm(const TBytes& journal) {
  TBytes old(journal.begin() + kHeader - 8, journal.end());
  const std::string mark = "TonfaloJ";
  std::copy(mark.begin(), mark.end(), old.begin());
  return old;
}

class HistoryJournalTest : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string Path = Dir.File("records.journal");
  std::string Kept = Path + ".damaged";
  std::unique_ptr<TTrainingMenu> Menu =
      MakeMenu("和音", 2, {{{60, 64, 67}, "C"}, {{62, 65, 69}, "Dm"}});

  // A history of count tests; test n asked chord n % 2 and was answered 1, at day n. Another
  // history (other) has the same tests a hundred days later.
  TRecordManager History(int count, bool other = false) {
    TRecordManager history;
    for (int n = 0; n < count; ++n)
      AddTest(history, *Menu, Day(n + (other ? 100 : 0)), {n % 2, 0}, {1, n % 2});
    return history;
  }
  static TDateTime Day(int n) { return At(2026, 1, 1) + n; }

  // Journals test n of History as entry index for each (index, n), as the program does: a start
  // on the history of the first index's tests, then one append per finished test.
  void Journal(const std::vector<std::pair<int, int>>& entries) {
    const TRecordManager all = History(10);
    THistoryJournal journal(Path);
    TRecordManager before = History(entries.empty() ? 0 : entries.front().first);
    ASSERT_EQ(journal.Restore(before, THistoryFile::Whole).Restored, 0);
    for (const auto& [index, n] : entries) journal.Append(index, all.TimeOf(n), all.Items(n));
  }

  // Test n's stream form, to compare a history's entries with.
  TBytes FormOf(const TRecordManager& history, int i) {
    return EntryForm(history.TimeOf(i), history.Items(i));
  }
  TBytes FormOfTest(int n) { return FormOf(History(n + 1), n); }

  // The history's entries from first on are tests `tests`, in order.
  void ExpectTests(const TRecordManager& history, int first, const std::vector<int>& tests) {
    ASSERT_EQ(history.Count(), first + static_cast<int>(tests.size()));
    for (std::size_t k = 0; k < tests.size(); ++k)
      EXPECT_EQ(FormOf(history, first + static_cast<int>(k)), FormOfTest(tests[k])) << k;
  }

  std::uintmax_t JournalSize() { return std::filesystem::file_size(Path); }
  bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
};

// ---- Restoring what the history's file lacks ----

struct TRestoreCase {
  const char* Name;
  int InFile;                                // entries records.dat held
  THistoryFile File;                         // and whether it was read whole
  std::vector<std::pair<int, int>> Entries;  // (index, test) in the journal
  std::vector<int> Restored;                 // the tests appended, in order
};
void PrintTo(const TRestoreCase& c, std::ostream* os) { *os << c.Name; }

class JournalRestore : public HistoryJournalTest,
                       public ::testing::WithParamInterface<TRestoreCase> {};

TEST_P(JournalRestore, AppendsWhatTheFileLacksAndKeepsItAtItsNewPlace) {
  const TRestoreCase& c = GetParam();
  Journal(c.Entries);
  TRecordManager history = History(c.InFile);
  THistoryJournal journal(Path);
  const TJournalRestore restored = journal.Restore(history, c.File);
  EXPECT_EQ(restored.Restored, static_cast<std::int32_t>(c.Restored.size()));
  EXPECT_EQ(restored.Problem, "");
  ExpectTests(history, c.InFile, c.Restored);
  EXPECT_FALSE(Exists(Kept));

  // The journal now holds just those tests, at their places in this history: a second start
  // that read the same file gives the same, and one whose file holds them gives nothing.
  if (c.Restored.empty()) {
    EXPECT_FALSE(Exists(Path));
    return;
  }
  TRecordManager again = History(c.InFile);
  EXPECT_EQ(THistoryJournal(Path).Restore(again, c.File).Restored,
            static_cast<std::int32_t>(c.Restored.size()));
  EXPECT_EQ(again.Count(), history.Count());
  const TJournalRestore saved = THistoryJournal(Path).Restore(history, THistoryFile::Whole);
  EXPECT_EQ(saved.Restored, 0);
  EXPECT_EQ(saved.Problem, "");
  EXPECT_FALSE(Exists(Path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRestore,
    ::testing::Values(
        TRestoreCase{"KilledBeforeTheSaveLanded", 2, THistoryFile::Whole, {{2, 2}}, {2}},
        TRestoreCase{"SavedButNotYetEmptied", 3, THistoryFile::Whole, {{2, 2}}, {}},
        TRestoreCase{"PartlySaved", 3, THistoryFile::Whole, {{2, 2}, {3, 3}, {4, 4}}, {3, 4}},
        // A new learner's first tests live in the journal alone.
        TRestoreCase{"NoFileYet", 0, THistoryFile::Whole, {{0, 0}, {1, 1}}, {0, 1}},
        // records.dat damaged: one entry of five read whole; the journal's test follows it.
        TRestoreCase{"FileReadInPart", 1, THistoryFile::ReadInPart, {{5, 5}}, {5}},
        TRestoreCase{
            "FileReadInPartUpToTheJournal", 3, THistoryFile::ReadInPart, {{2, 2}, {3, 3}}, {3}},
        TRestoreCase{"Empty", 4, THistoryFile::Whole, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryJournalTest, NoJournalGivesNothingAndMakesNoFile) {
  TRecordManager history = History(2);
  const TJournalRestore restored = THistoryJournal(Path).Restore(history, THistoryFile::Whole);
  EXPECT_EQ(restored.Restored, 0);
  EXPECT_EQ(restored.Problem, "");
  EXPECT_EQ(history.Count(), 2);
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{});
}

TEST_F(HistoryJournalTest, AHistoryReadBackFromItsFileStillOwnsItsJournal) {
  // The journal's hashes are of the entries' stream forms: a history saved and loaded again
  // gives the same, so a journal its file holds in part is still its own.
  Journal({{1, 1}, {2, 2}, {3, 3}});
  const std::string file = Dir.File("records.dat");
  History(3).SaveToFile(file);
  TRecordManager loaded;
  loaded.LoadFromFile(file);
  const TJournalRestore restored = THistoryJournal(Path).Restore(loaded, THistoryFile::Whole);
  EXPECT_EQ(restored.Problem, "");
  EXPECT_EQ(restored.Restored, 1);
  ExpectTests(loaded, 3, {3});
}

// ---- A damaged journal ----

struct TDamageCase {
  const char* Name;
  TBytes (*Damage)(TBytes journal, std::size_t entry);  // journal: three entries of one size
  std::vector<int> Restored;                            // the tests taken back
  bool KeptAside;                                       // and told; otherwise all was well
};
void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.Name; }

TBytes FlipInFirst(TBytes j, std::size_t) {
  j[kHeader + 10] ^= 0x40;
  return j;
}
TBytes FlipInLast(TBytes j, std::size_t e) {
  j[kHeader + 2 * e + 10] ^= 0x40;
  return j;
}
TBytes CutInLast(TBytes j, std::size_t) {
  j.resize(j.size() - 5);
  return j;
}
TBytes CutInLastLength(TBytes j, std::size_t e) {
  j.resize(j.size() - e + 2);
  return j;
}
TBytes HugeFirstLength(TBytes j, std::size_t) {
  j[kHeader + 3] = 0x7f;
  return j;
}
TBytes ZeroSecondLength(TBytes j, std::size_t e) {
  std::fill_n(j.begin() + static_cast<std::ptrdiff_t>(kHeader + e), 4, 0);
  return j;
}
TBytes ZerosAfterFirst(TBytes j, std::size_t e) {
  j.insert(j.begin() + static_cast<std::ptrdiff_t>(kHeader + e), 4096, 0);
  return j;
}
TBytes BadMark(TBytes j, std::size_t) {
  j[7] = 'X';
  return j;
}
TBytes BadBaseCount(TBytes j, std::size_t) {
  j[9] ^= 0x01;
  return j;
}
TBytes HeaderCutShort(TBytes j, std::size_t) {
  j.resize(kHeader - 4);
  return j;
}
TBytes AnotherProgramsFile(TBytes, std::size_t) {
  const std::string text = "[a]\r\ncanning=1\r\n";
  return TBytes(text.begin(), text.end());
}
TBytes HeaderOnly(TBytes j, std::size_t) {
  j.resize(kHeader);
  return j;
}
TBytes Old(TBytes j, std::size_t) { return OldForm(j); }
TBytes OldFlipInFirst(TBytes j, std::size_t) {
  TBytes old = OldForm(j);
  old[8 + 10] ^= 0x40;
  return old;
}

class DamagedJournal : public HistoryJournalTest,
                       public ::testing::WithParamInterface<TDamageCase> {};

TEST_P(DamagedJournal, GivesEveryWholeEntryAndIsKeptAsideAndTold) {
  const TDamageCase& c = GetParam();
  Journal({{0, 0}, {1, 1}, {2, 2}});
  const TBytes whole = ReadFileBytes(Path);
  const TBytes damaged = c.Damage(whole, (whole.size() - kHeader) / 3);
  WriteFileBytes(Path, damaged);

  TRecordManager history;
  const TJournalRestore restored = THistoryJournal(Path).Restore(history, THistoryFile::Whole);
  EXPECT_EQ(restored.Restored, static_cast<std::int32_t>(c.Restored.size()));
  ExpectTests(history, 0, c.Restored);
  if (c.KeptAside) {
    EXPECT_EQ(ReadFileBytes(Kept), damaged);
    EXPECT_NE(restored.Problem.find(Path + " は壊れていました。"), std::string::npos)
        << restored.Problem;
    EXPECT_NE(restored.Problem.find(Kept + " として残しました"), std::string::npos)
        << restored.Problem;
    if (!c.Restored.empty()) {
      EXPECT_NE(restored.Problem.find(std::to_string(c.Restored.size()) + " 件"), std::string::npos)
          << restored.Problem;
    }
  } else {
    EXPECT_FALSE(Exists(Kept));
    EXPECT_EQ(restored.Problem, "");
  }
  // What was taken back is in the journal again, whole and in today's form.
  if (c.Restored.empty()) {
    EXPECT_FALSE(Exists(Path));
    return;
  }
  EXPECT_EQ(ReadFileText(Path).substr(0, 8), "TonfaloK");
  TRecordManager again;
  const TJournalRestore second = THistoryJournal(Path).Restore(again, THistoryFile::Whole);
  EXPECT_EQ(second.Problem, "");
  ExpectTests(again, 0, c.Restored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJournal,
    ::testing::Values(TDamageCase{"BitFlipInTheFirstOfThree", FlipInFirst, {1, 2}, true},
                      TDamageCase{"BitFlipInTheLastOfThree", FlipInLast, {0, 1}, true},
                      TDamageCase{"CutInsideTheLastEntry", CutInLast, {0, 1}, true},
                      TDamageCase{"CutInsideTheLastLength", CutInLastLength, {0, 1}, true},
                      TDamageCase{"HugeLengthOfTheFirst", HugeFirstLength, {1, 2}, true},
                      TDamageCase{"ZeroLengthOfTheSecond", ZeroSecondLength, {0, 2}, true},
                      TDamageCase{"ABlockOfZerosAfterTheFirst", ZerosAfterFirst, {0, 1, 2}, true},
                      // Which history it follows cannot be told: nothing is taken.
                      TDamageCase{"BadMark", BadMark, {}, true},
                      TDamageCase{"BadBaseCount", BadBaseCount, {}, true},
                      TDamageCase{"HeaderCutShort", HeaderCutShort, {}, true},
                      TDamageCase{"AnotherProgramsFile", AnotherProgramsFile, {}, true},
                      TDamageCase{"HeaderOnly", HeaderOnly, {}, false},
                      // Written by the previous version.
                      TDamageCase{"OldForm", Old, {0, 1, 2}, false},
                      TDamageCase{"OldFormBitFlipInTheFirst", OldFlipInFirst, {1, 2}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryJournalTest, ADamagedCopyNeverReplacesOneKeptBefore) {
  WriteFileText(Kept, "kept at an earlier start");
  WriteFileText(Path, "no journal");
  TRecordManager history;
  const TJournalRestore restored = THistoryJournal(Path).Restore(history, THistoryFile::Whole);
  EXPECT_NE(restored.Problem.find(Kept + ".1 として残しました"), std::string::npos)
      << restored.Problem;
  EXPECT_EQ(ReadFileText(Kept), "kept at an earlier start");
  EXPECT_EQ(ReadFileText(Kept + ".1"), "no journal");
}

TEST_F(HistoryJournalTest, AJournalThatCannotBeKeptAsideIsLeftAsItIs) {
  // One character more would make the kept name longer than a name may be.
  const std::string path = Dir.File(std::string(250, 'j'));
  WriteFileText(path, "no journal");
  const TRecordManager all = History(1);
  THistoryJournal journal(path);
  TRecordManager history;
  try {
    journal.Restore(history, THistoryFile::Whole);
    FAIL() << "no failure";
  } catch (const EFileError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind(path + " は壊れていました。\n" + path + " を " + path + ".damaged", 0), 0u)
        << text;
  }
  EXPECT_THROW(journal.Append(0, all.TimeOf(0), all.Items(0)), EFileError);
  journal.Covered(1);
  journal.Remove();
  EXPECT_EQ(ReadFileText(path), "no journal");
}

// ---- A journal of another history ----

struct TForeignCase {
  const char* Name;
  std::vector<std::pair<int, int>> Entries;  // the journal of the history of the tests
  bool OldForm;                              // in the previous version's form
  int InFile;                                // the history it is found beside
  bool Other;                                // and whether that is another history
  THistoryFile File;
  std::vector<int> Restored;  // the tests taken back; none when kept aside
  bool KeptAside;
};
void PrintTo(const TForeignCase& c, std::ostream* os) { *os << c.Name; }

class ForeignJournal : public HistoryJournalTest,
                       public ::testing::WithParamInterface<TForeignCase> {};

TEST_P(ForeignJournal, IsKeptAsideAndNothingOfItJoinsTheHistory) {
  const TForeignCase& c = GetParam();
  Journal(c.Entries);
  if (c.OldForm) WriteFileBytes(Path, OldForm(ReadFileBytes(Path)));
  const TBytes journal = ReadFileBytes(Path);
  TRecordManager history = History(c.InFile, c.Other);
  const TJournalRestore restored = THistoryJournal(Path).Restore(history, c.File);
  EXPECT_EQ(restored.Restored, static_cast<std::int32_t>(c.Restored.size()));
  ExpectTests(history, c.InFile, c.Restored);
  if (c.KeptAside) {
    EXPECT_EQ(restored.Problem, Path + " は今の履歴に続くものではありません。そのテストは履歴に" +
                                    "加えず、このファイルを " + Kept + " として残しました。");
    EXPECT_EQ(ReadFileBytes(Kept), journal);
    EXPECT_FALSE(Exists(Path));
  } else {
    EXPECT_EQ(restored.Problem, "");
    EXPECT_FALSE(Exists(Kept));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignJournal,
    ::testing::Values(
        TForeignCase{"AnotherHistoryAsLong",
                     {{3, 3}, {4, 4}},
                     false,
                     3,
                     true,
                     THistoryFile::Whole,
                     {},
                     true},
        TForeignCase{"AnotherHistoryThatHoldsItsEntries",
                     {{3, 3}, {4, 4}},
                     false,
                     5,
                     true,
                     THistoryFile::Whole,
                     {},
                     true},
        TForeignCase{"AnotherHistoryReadInPartPastItsStart",
                     {{3, 3}},
                     false,
                     4,
                     true,
                     THistoryFile::ReadInPart,
                     {},
                     true},
        TForeignCase{
            "ItsHistoryWholeButShorter", {{3, 3}}, false, 2, false, THistoryFile::Whole, {}, true},
        TForeignCase{"ItsHistoryReadInPart",
                     {{3, 3}},
                     false,
                     2,
                     false,
                     THistoryFile::ReadInPart,
                     {3},
                     false},
        TForeignCase{"NoFileBesideIt", {{3, 3}}, false, 0, false, THistoryFile::Whole, {}, true},
        TForeignCase{"ANewLearnersJournalBesideAnotherHistory",
                     {{0, 0}, {1, 1}},
                     false,
                     5,
                     true,
                     THistoryFile::Whole,
                     {},
                     true},
        TForeignCase{"ANewLearnersJournalWithNoFile",
                     {{0, 0}, {1, 1}},
                     false,
                     0,
                     false,
                     THistoryFile::Whole,
                     {0, 1},
                     false},
        // The previous version's journals name no history: what the history's file holds of
        // them must be the history's own.
        TForeignCase{"AnOldJournalOfAnotherHistory",
                     {{1, 1}, {2, 2}},
                     true,
                     2,
                     true,
                     THistoryFile::Whole,
                     {},
                     true},
        TForeignCase{"AnOldJournalOfItsHistory",
                     {{1, 1}, {2, 2}},
                     true,
                     2,
                     false,
                     THistoryFile::Whole,
                     {2},
                     false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryJournalTest, AJournalStartedAfreshNamesTheHistoryAsItThenStands) {
  const TRecordManager all = History(10);
  THistoryJournal journal(Path);
  TRecordManager start = History(2);
  ASSERT_EQ(journal.Restore(start, THistoryFile::Whole).Restored, 0);
  journal.Append(2, all.TimeOf(2), all.Items(2));
  journal.Covered(3);
  ASSERT_EQ(JournalSize(), 0u);
  journal.Append(3, all.TimeOf(3), all.Items(3));  // follows test 2, which only the file holds

  TRecordManager other = History(3, true);
  EXPECT_EQ(THistoryJournal(Path).Restore(other, THistoryFile::Whole).Restored, 0);
  ASSERT_TRUE(std::filesystem::exists(Kept));
  ASSERT_EQ(::rename(Kept.c_str(), Path.c_str()), 0);
  TRecordManager own = History(3);
  const TJournalRestore restored = THistoryJournal(Path).Restore(own, THistoryFile::Whole);
  EXPECT_EQ(restored.Problem, "");
  ExpectTests(own, 3, {3});
}

// ---- Something else under the journal's name ----

// What Fn prints, run in a child process that has a minute and a gibibyte more address space
// than it starts with: a reader that waits on a pipe for ever or reads a device without end
// fails the test instead of stopping it or exhausting the machine.
std::string RunBounded(const std::function<std::string()>& fn) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    ::alarm(60);
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
    const rlimit space{limit, limit};
    ::setrlimit(RLIMIT_AS, &space);
    std::string out;
    try {
      out = fn();
    } catch (const std::exception& e) {
      out = std::string("threw: ") + e.what();
    }
    const ssize_t written = ::write(pipe[1], out.data(), out.size());
    ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(pipe[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return "still running after a minute";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "ended abnormally: " + out;
  return out;
}

enum class TOddKind { Pipe, LinkToZeros, LinkToRandom, LargerThanAnyJournal, Folder, LinkLoop };

struct TOddCase {
  const char* Name;
  TOddKind Kind;
  const char* Reason;  // after "を読めません: "; the system's text for a link loop
};
void PrintTo(const TOddCase& c, std::ostream* os) { *os << c.Name; }

class OddJournal : public HistoryJournalTest, public ::testing::WithParamInterface<TOddCase> {
 protected:
  // The kind of thing at path, as lstat tells it.
  static mode_t TypeAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
};

TEST_P(OddJournal, IsToldAndKeptAsideWithoutWaitingOrReadingWithoutEnd) {
  const TOddCase& c = GetParam();
  mode_t type = S_IFLNK;
  switch (c.Kind) {
    case TOddKind::Pipe:
      ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
      type = S_IFIFO;
      break;
    case TOddKind::LinkToZeros:
      ASSERT_EQ(::symlink("/dev/zero", Path.c_str()), 0);
      break;
    case TOddKind::LinkToRandom:
      ASSERT_EQ(::symlink("/dev/urandom", Path.c_str()), 0);
      break;
    case TOddKind::LargerThanAnyJournal:
      Journal({{0, 0}});  // a journal of this history, grown past any journal (sparse)
      std::filesystem::resize_file(Path, THistoryJournal::kMaxSize + 1);
      type = S_IFREG;
      break;
    case TOddKind::Folder:
      ASSERT_TRUE(std::filesystem::create_directory(Path));
      type = S_IFDIR;
      break;
    case TOddKind::LinkLoop:
      ASSERT_EQ(::symlink(Path.c_str(), Path.c_str()), 0);
      break;
  }
  const std::string out = RunBounded([&] {
    TRecordManager history;
    const TJournalRestore restored = THistoryJournal(Path).Restore(history, THistoryFile::Whole);
    return std::to_string(restored.Restored) + " " + std::to_string(history.Count()) + "\n" +
           restored.Problem;
  });
  const std::string reason = c.Reason ? c.Reason : std::strerror(ELOOP);
  EXPECT_EQ(out, "0 0\n" + Path + " を読めません: " + reason + "\nこのファイルは " + Kept +
                     " として残しました。");
  EXPECT_EQ(TypeAt(Kept), type);
  EXPECT_FALSE(Exists(Path));
  if (c.Kind == TOddKind::LargerThanAnyJournal) {
    EXPECT_EQ(std::filesystem::file_size(Kept), THistoryJournal::kMaxSize + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddJournal,
    ::testing::Values(
        TOddCase{"Pipe", TOddKind::Pipe, "通常のファイルではありません"},
        TOddCase{"LinkToDevZero", TOddKind::LinkToZeros, "通常のファイルではありません"},
        TOddCase{"LinkToDevUrandom", TOddKind::LinkToRandom, "通常のファイルではありません"},
        TOddCase{"LargerThanAnyJournal", TOddKind::LargerThanAnyJournal,
                 "ジャーナルとしては大きすぎます (67108865 バイト)"},
        TOddCase{"Folder", TOddKind::Folder, "通常のファイルではありません"},
        TOddCase{"LinkLoop", TOddKind::LinkLoop, nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HistoryJournalTest, APipeUnderItsNameRefusesAnAppendAtOnce) {
  ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
  const TRecordManager all = History(1);
  const std::string out = RunBounded([&] {
    THistoryJournal(Path).Append(0, all.TimeOf(0), all.Items(0));
    return std::string("appended");
  });
  EXPECT_EQ(out.rfind("threw: " + Path + " を書き込めません: ", 0), 0u) << out;
}

// ---- Emptying ----

TEST_F(HistoryJournalTest, ASaveThatHoldsEveryEntryEmptiesIt) {
  const TRecordManager all = History(10);
  THistoryJournal journal(Path);
  TRecordManager start = History(5);
  ASSERT_EQ(journal.Restore(start, THistoryFile::Whole).Restored, 0);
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
  EXPECT_EQ(THistoryJournal(Path).Restore(history, THistoryFile::Whole).Restored, 1);
  EXPECT_EQ(FormOf(history, 7), FormOfTest(7));

  journal.Remove();
  EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST_F(HistoryJournalTest, AJournalRestoredEmptiesOnceASaveHoldsItAndWhatFollowedIt) {
  Journal({{2, 2}});
  TRecordManager history = History(2);
  THistoryJournal journal(Path);
  ASSERT_EQ(journal.Restore(history, THistoryFile::Whole).Restored, 1);
  journal.Append(3, Day(3), *MakeRecord(*Menu, {1, 1}, {1, 1}));
  const auto full = JournalSize();
  journal.Covered(3);  // the save started before the newest test
  EXPECT_EQ(JournalSize(), full);
  journal.Covered(4);
  EXPECT_EQ(JournalSize(), 0u);
  TRecordManager next = History(4);
  EXPECT_EQ(THistoryJournal(Path).Restore(next, THistoryFile::Whole).Restored, 0);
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

}  // namespace
