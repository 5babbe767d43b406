// Finished tests are kept at once: each goes into the journal beside records.dat at once and into
// records.dat in the background while the window stays open, so a program killed right after a
// finished test keeps it at the next start.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "OneQuestionFixture.h"
#include "Payload.h"

namespace {

// The folder the child program of KilledRightAfterAFinishedTest works in.
constexpr char kChildFolder[] = "TONFALO_KEPT_AT_ONCE_FOLDER";

using KeptAtOnceTest = TOneQuestionFixture;

}  // namespace

// Run only as the child of KilledRightAfterAFinishedTest: finishes one test and is killed the
// moment the window has taken it, while the save of the long history has only begun.
TEST_F(KeptAtOnceTest, ChildFinishesOneTestAndIsKilled) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "the child of KilledRightAfterAFinishedTest";
  StartOn(folder);
  FinishOneTest(1);
  ::raise(SIGKILL);
  ADD_FAILURE() << "not killed";
}

TEST_F(KeptAtOnceTest, KilledRightAfterAFinishedTest) {
  constexpr int kTests = 20000;  // a save of their history takes far longer than the kill
  ASSERT_TRUE(Folder.isValid());
  SaveOneQuestionMenu(Folder.path());
  WriteFile("records.dat", HistoryFile(kTests));
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildFolder, Folder.path());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=KeptAtOnceTest.ChildFinishesOneTestAndIsKilled"});
  ASSERT_TRUE(child.waitForStarted(20000));
  ASSERT_TRUE(child.waitForFinished(120000));
  ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
  ASSERT_EQ(child.exitCode(), SIGKILL);
  // No save of records.dat had landed, none of the exit ran.
  EXPECT_EQ(EntriesOnDisk(Folder.path()), kTests);
  EXPECT_FALSE(Exists("config.ini"));

  // The next start has the test, after the history the file held, and saves it at once.
  StartOn(Folder.path());
  ASSERT_EQ(Form->Records().Count(), kTests + 1);
  const TTestRecord& kept = Form->Records().Items(kTests);
  EXPECT_EQ(kept.Menu()->Title, "one");
  ASSERT_EQ(kept.ItemCount(), 1);
  EXPECT_EQ(kept.GivenAnswer(0), 1);
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return EntriesOnDisk(Folder.path()) == kTests + 1; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !Exists("records.journal") || ReadFile("records.journal").isEmpty(); }, 30000));
  Exit();
  EXPECT_FALSE(Exists("records.journal"));
  EXPECT_EQ(EntriesOnDisk(Folder.path()), kTests + 1);
}

TEST_F(KeptAtOnceTest, TwoQuickFinishesLeaveTheNewestHistoryOnDisk) {
  SaveOneQuestionMenu(Folder.path());
  Start();
  FinishOneTest(0);
  FinishOneTest(1);  // while the first save may still be in flight
  ASSERT_TRUE(QTest::qWaitFor([&] { return EntriesOnDisk(Folder.path()) == 2; }, 30000));
  TRecordManager onDisk;
  onDisk.LoadFromFile(PathOf("records.dat").toStdString());
  EXPECT_EQ(onDisk.Items(0).GivenAnswer(0), 0);
  EXPECT_EQ(onDisk.Items(1).GivenAnswer(0), 1);
  EXPECT_FALSE(Exists("config.ini"));  // the window is still open
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
}

TEST_F(KeptAtOnceTest, AFailingBackgroundSaveIsReportedInTheWindow) {
  SaveOneQuestionMenu(Folder.path());
  Start();
  // Something in the way of records.dat: a folder cannot be replaced by a file.
  ASSERT_TRUE(QDir(Folder.path()).mkpath("records.dat/inside"));
  FinishOneTest(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Reports.isEmpty(); }, 30000));
  EXPECT_TRUE(Reports.at(0).startsWith(PathOf("records.dat") + " を書き込めません"))
      << Reports.at(0).toStdString();
  // A second finished test does not repeat the same report.
  FinishOneTest(1);
  QTest::qWait(500);
  EXPECT_EQ(Reports.size(), 1);
  ASSERT_TRUE(QDir(PathOf("records.dat")).removeRecursively());
}

TEST_F(KeptAtOnceTest, AFileFoundDamagedIsLeftForTheExitToKeepAside) {
  SaveOneQuestionMenu(Folder.path());
  WriteFile("records.dat", Compress(Int32Bytes(5)));  // five entries promised, none there
  const QByteArray damaged = ReadFile("records.dat");
  Start();
  ASSERT_EQ(Reports.size(), 1);
  FinishOneTest(0);
  // A change of the menu library after it: saves run in the order asked, so once menus.dat has
  // changed, a background save of records.dat would have landed too.
  const QByteArray menusBefore = ReadFile("menus.dat");
  Find<QLineEdit>("Edit2")->setText("3");
  Find<QPlainTextEdit>("Memo3")->setPlainText("two");
  Find<QPlainTextEdit>("Memo4")->setPlainText("60, 64, 67 : C");
  Button("Button4")->click();
  ASSERT_EQ(Form->Menus().Count(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFile("menus.dat") != menusBefore; }, 30000));
  EXPECT_EQ(ReadFile("records.dat"), damaged);
  Exit();
  EXPECT_EQ(ReadFile("records.dat.damaged"), damaged);
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 1);
}

// The exit writes records.dat only when the file does not already hold the history as it is:
// a history of 100,000 tests takes a second to compress, and after a finished test the
// background save has written it already.
namespace {

enum class TDuringSession { Nothing, FinishATest, AnotherProgramWritesTheFile };

struct TExitCase {
  const char* Case;
  QByteArray (*Tail)();  // appended to the file of three tests at start-up
  TDuringSession During;
  bool Rewritten;
  int EntriesAfter;
};

void PrintTo(const TExitCase& c, std::ostream* os) { *os << c.Case; }

QByteArray Nothing() { return {}; }
QByteArray OneByte() { return QByteArray(1, 'x'); }

class ExitSaveTest : public KeptAtOnceTest, public ::testing::WithParamInterface<TExitCase> {
 protected:
  std::string RecordsPath() const { return PathOf("records.dat").toStdString(); }
};

}  // namespace

TEST_P(ExitSaveTest, WritesTheHistoryOnlyWhenTheFileDoesNotHoldIt) {
  const TExitCase& c = GetParam();
  SaveOneQuestionMenu(Folder.path());
  WriteFile("records.dat", HistoryFile(3) + c.Tail());
  Start();
  switch (c.During) {
    case TDuringSession::Nothing:
      break;
    case TDuringSession::FinishATest:
      FinishOneTest(1);
      ASSERT_TRUE(QTest::qWaitFor([&] { return EntriesOnDisk(Folder.path()) == 4; }, 30000));
      break;
    case TDuringSession::AnotherProgramWritesTheFile: {
      // Replaced as any save replaces it, by a file of its own.
      WriteFile("other.dat", HistoryFile(2));
      ASSERT_EQ(::rename(QFile::encodeName(PathOf("other.dat")).constData(), RecordsPath().c_str()),
                0);
      break;
    }
  }
  const std::optional<TFileIdentity> before = IdentityOf(RecordsPath());
  ASSERT_TRUE(before.has_value());
  Exit();
  const std::optional<TFileIdentity> after = IdentityOf(RecordsPath());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(before != after, c.Rewritten);
  EXPECT_EQ(EntriesOnDisk(Folder.path()), c.EntriesAfter);
  // Whatever was written, the file now holds exactly the history.
  TRecordManager onDisk;
  bool whole = false;
  onDisk.LoadFromFile(RecordsPath(), &whole);
  EXPECT_TRUE(whole);
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitSaveTest,
    ::testing::Values(
        TExitCase{"UnchangedSinceTheLoad", Nothing, TDuringSession::Nothing, false, 3},
        TExitCase{"KeptInTheBackground", Nothing, TDuringSession::FinishATest, false, 4},
        // Read whole up to its last test, but more follows it: written anew, without it.
        TExitCase{"ByteAfterTheStream", OneByte, TDuringSession::Nothing, true, 3},
        // Last writer wins, as before: the exit writes this session's history.
        TExitCase{"ReplacedByAnotherProgram", Nothing, TDuringSession::AnotherProgramWritesTheFile,
                  true, 3}),
    [](const ::testing::TestParamInfo<TExitCase>& info) { return std::string(info.param.Case); });

TEST_F(ExitSaveTest, AWrongChecksumIsMendedAtExit) {
  SaveOneQuestionMenu(Folder.path());
  QByteArray file = HistoryFile(3);
  file[file.size() - 1] = static_cast<char>(file[file.size() - 1] ^ 0x5A);  // in the Adler-32
  WriteFile("records.dat", file);
  Start();
  EXPECT_EQ(Form->Records().Count(), 3);  // every test is read; the checksum lies behind them
  Exit();
  TRecordManager onDisk;
  bool whole = false;
  onDisk.LoadFromFile(RecordsPath(), &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(onDisk.Count(), 3);
}

TEST_F(KeptAtOnceTest, WhatASaveCutOffLeftGoesAtTheNextStart) {
  SaveOneQuestionMenu(Folder.path());
  const auto leftover = [&](const QString& name, std::time_t changed) {
    WriteFile(name, QByteArray(4096, 'x'));
    const timespec times[2] = {{0, UTIME_OMIT}, {changed, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(PathOf(name)).constData(), times, 0), 0);
  };
  const std::time_t hourAgo = std::time(nullptr) - 3600;
  leftover(".records.dat.k1Ll3d.tmp", hourAgo);
  leftover(".menus.dat.k1Ll3d.tmp", hourAgo);
  leftover(".config.ini.k1Ll3d.tmp", hourAgo);
  leftover(".records.journal.k1Ll3d.tmp", hourAgo);
  leftover(".records.dat.nOwNoW.tmp", std::time(nullptr));  // another program's save under way
  Start();
  EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{".records.dat.nOwNoW.tmp", "menus.dat"}));
}
