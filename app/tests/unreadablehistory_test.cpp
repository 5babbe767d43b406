// A history this user may not read is never written over: the session's tests go to a file of
// their own beside it and join it at the first start that can read it. The window runs as
// another account than the files' owner, since root reads everything.

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "HistoryJournal.h"
#include "OneQuestionFixture.h"

namespace {

// The folder the child works in, and what it does there.
constexpr char kChildFolder[] = "TONFALO_UNREADABLE_FOLDER";
constexpr uid_t kOtherAccount = 65534;  // nobody

class UnreadableHistoryTest : public TOneQuestionFixture {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsEmpty(kChildFolder)) return;  // the child, on the parent's folder
    if (::geteuid() != 0) GTEST_SKIP() << "runs the window as another account: needs root";
    ASSERT_TRUE(Folder.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(Folder.path()).constData(), 0777), 0);
    SaveOneQuestionMenu(Folder.path());
    ::chmod(QFile::encodeName(PathOf("menus.dat")).constData(), 0644);
  }

  // The child test below, as the other account, on this folder.
  void RunChildAsOtherAccount(const char* test) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildFolder, Folder.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", Folder.path());
    environment.insert("XDG_RUNTIME_DIR", Folder.path());
    child.setProcessEnvironment(environment);
    child.setChildProcessModifier([] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherAccount) != 0 ||
          ::setuid(kOtherAccount) != 0)
        ::_exit(99);
    });
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=UnreadableHistoryTest.") + test});
    ASSERT_TRUE(child.waitForStarted(20000));
    ASSERT_TRUE(child.waitForFinished(180000));
    const std::string output =
        child.readAllStandardOutput().toStdString() + child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(child.exitCode(), 0) << output;
    ASSERT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }

  static bool Contains(const QStringList& reports, const QString& part) {
    for (const QString& text : reports)
      if (text.contains(part)) return true;
    return false;
  }
};

// The child's part: the window as the other account finishes one test and closes.
TEST_F(UnreadableHistoryTest, ChildFinishesOneTest) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "the child of the tests below";
  ASSERT_NE(::geteuid(), 0u);
  StartOn(folder);
  FinishOneTest(1);
  for (const QString& text : Reports) std::printf("report: %s\n", text.toStdString().c_str());
  Form->close();
  Form.reset();
}

}  // namespace

TEST_F(UnreadableHistoryTest, SessionKeptBesideAndMergedWhenReadable) {
  const QByteArray history = HistoryFile(3);
  WriteFile("records.dat", history);
  const QByteArray recordsPath = QFile::encodeName(PathOf("records.dat"));
  ASSERT_EQ(::chmod(recordsPath.constData(), 0600), 0);

  // Twice: the second session adds to the first one's pending file.
  RunChildAsOtherAccount("ChildFinishesOneTest");
  RunChildAsOtherAccount("ChildFinishesOneTest");
  EXPECT_EQ(ReadFile("records.dat"), history);
  TRecordManager pending;
  pending.LoadFromFile(PathOf("records.pending.dat").toStdString());
  EXPECT_EQ(pending.Count(), 2);
  EXPECT_FALSE(Exists("records.journal"));

  // Readable again: the first start takes the pending tests after the history and writes both.
  ASSERT_EQ(::chmod(recordsPath.constData(), 0644), 0);
  StartOn(Folder.path());
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
  ASSERT_EQ(Form->Records().Count(), 5);
  EXPECT_EQ(Form->Records().Items(4).GivenAnswer(0), 1);
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 5);
  EXPECT_FALSE(Exists("records.pending.dat"));
  Exit();
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 5);
}

TEST_F(UnreadableHistoryTest, PendingTestsAlreadyInTheHistoryAreNotAddedTwice) {
  // A start killed after it wrote records.dat and before it removed the pending file.
  WriteFile("records.dat", HistoryFile(3));
  TRecordManager history;
  history.LoadFromFile(PathOf("records.dat").toStdString());
  TRecordManager pending;
  pending.Append(history.Items(1), history.TimeOf(1));
  pending.Append(history.Items(2), history.TimeOf(2));
  pending.SaveToFile(PathOf("records.pending.dat").toStdString());
  StartOn(Folder.path());
  EXPECT_EQ(Form->Records().Count(), 3);
  EXPECT_FALSE(Exists("records.pending.dat"));
}

TEST_F(UnreadableHistoryTest, UnreadableJournalIsKeptAside) {
  WriteFile("records.dat", HistoryFile(3));
  ::chmod(QFile::encodeName(PathOf("records.dat")).constData(), 0644);
  TRecordManager history;
  history.LoadFromFile(PathOf("records.dat").toStdString());
  const std::string journalPath = PathOf("records.journal").toStdString();
  {
    THistoryJournal journal(journalPath);
    journal.Append(3, history.TimeOf(0) + 1, history.Items(0));
  }
  const QByteArray journal = ReadFile("records.journal");
  ASSERT_FALSE(journal.isEmpty());
  ASSERT_EQ(::chmod(journalPath.c_str(), 0600), 0);

  RunChildAsOtherAccount("ChildFinishesOneTest");
  // The journal's test is where it can be read back; the session's test is in records.dat.
  EXPECT_EQ(ReadFile("records.journal.damaged"), journal);
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 4);
}
