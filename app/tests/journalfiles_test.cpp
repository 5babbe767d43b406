// records.journal that is no journal of this history: start-up neither waits on it nor takes
// anything of it into the history; the window opens, tells it, and keeps the file aside.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "FormFixture.h"
#include "HistoryJournal.h"

namespace {

// Opens the pipe at path for writing once start-up has waited on it for half a minute, and again
// every tenth of a second until stopped: a start that blocks opening the pipe then reads an empty
// file and goes on, so the test fails instead of hanging.
class TPipeWatchdog {
 public:
  explicit TPipeWatchdog(std::string path) : FPath(std::move(path)), FThread([this] { Run(); }) {}
  ~TPipeWatchdog() { Stop(); }
  // Whether the pipe had to be opened for start-up to go on.
  bool Stop() {
    {
      std::lock_guard lock(FMutex);
      FStopped = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
    return FReleased;
  }

 private:
  void Run() {
    std::unique_lock lock(FMutex);
    if (FWake.wait_for(lock, std::chrono::seconds(30), [&] { return FStopped; })) return;
    FReleased = true;
    while (!FStopped) {
      const int fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      FWake.wait_for(lock, std::chrono::milliseconds(100), [&] { return FStopped; });
    }
  }

  const std::string FPath;
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStopped = false;
  bool FReleased = false;
  std::thread FThread;  // last: starts once the rest is there
};

enum class TJournalKind { Pipe, AnotherHistorys };

struct TJournalCase {
  const char* Name;
  TJournalKind Kind;
};
void PrintTo(const TJournalCase& c, std::ostream* os) { *os << c.Name; }

class JournalFilesTest : public TFormFixture, public ::testing::WithParamInterface<TJournalCase> {
 protected:
  // Three tests of one menu at the given days.
  static TRecordManager History(double firstDay) {
    TTrainingMenu menu;
    menu.Title = "one";
    menu.QuestionCount = 1;
    const std::int32_t notes[] = {60, 64, 67};
    menu.AddChord(notes, "A");
    TRecordManager history;
    for (int i = 0; i < 3; ++i) {
      TTestRecord record;
      record.Prepare(menu);
      history.Append(record, firstDay + i);
    }
    return history;
  }

  std::string Path(const QString& name) const {
    return QFile::encodeName(PathOf(name)).toStdString();
  }
};

TEST_P(JournalFilesTest, StartUpOpensTellsItAndKeepsItAside) {
  ASSERT_TRUE(Folder.isValid());
  const std::string journal = Path("records.journal");
  History(46000.5).SaveToFile(Path("records.dat"));
  QByteArray before;
  mode_t type = S_IFIFO;
  QString reason;
  switch (GetParam().Kind) {
    case TJournalKind::Pipe:
      ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
      reason = PathOf("records.journal") + " を読めません: 通常のファイルではありません\n";
      break;
    case TJournalKind::AnotherHistorys: {
      // Another learner's history of three tests and the test finished after them.
      TRecordManager other = History(45000.5);
      THistoryJournal written(journal);
      ASSERT_EQ(written.Restore(other, THistoryFile::Whole).Restored, 0);
      written.Append(3, other.TimeOf(2) + 1, other.Items(2));
      before = ReadFile("records.journal");
      type = S_IFREG;
      reason = PathOf("records.journal") + " は今の履歴に続くものではありません。";
      break;
    }
  }

  TPipeWatchdog watchdog(journal);
  Start();
  EXPECT_FALSE(watchdog.Stop()) << "start-up waited on the pipe";
  EXPECT_EQ(Form->Records().Count(), 3);
  ASSERT_EQ(Reports.size(), 1) << Reports.join("\n").toStdString();
  EXPECT_TRUE(Reports[0].startsWith(reason)) << Reports[0].toStdString();
  EXPECT_TRUE(Reports[0].endsWith(PathOf("records.journal.damaged") + " として残しました。"))
      << Reports[0].toStdString();
  EXPECT_FALSE(AnswerButtons().isEmpty());  // the window is whole

  struct stat kept {};
  ASSERT_EQ(::lstat(Path("records.journal.damaged").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & S_IFMT, type);
  if (type == S_IFREG) {
    EXPECT_EQ(ReadFile("records.journal.damaged"), before);
  }
  Exit();
  EXPECT_EQ(Reports.size(), 1) << Reports.join("\n").toStdString();
  EXPECT_TRUE(Exists("records.journal.damaged"));
  TRecordManager onDisk;
  onDisk.LoadFromFile(Path("records.dat"));
  EXPECT_EQ(onDisk.Count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalFilesTest,
                         ::testing::Values(TJournalCase{"Pipe", TJournalKind::Pipe},
                                           TJournalCase{"AnotherHistorys",
                                                        TJournalKind::AnotherHistorys}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
