// Finished tests are kept at once: each is written to records.dat in the background while the
// window stays open, so a program killed right after a finished test keeps it at the next start.

#include <signal.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <filesystem>

#include "FormFixture.h"
#include "Payload.h"

namespace {

// The folder the child program of KilledRightAfterAFinishedTest works in.
constexpr char kChildFolder[] = "TONFALO_KEPT_AT_ONCE_FOLDER";

class KeptAtOnceTest : public TFormFixture {
 protected:
  // A library of one menu of one question, so a test is finished with one answer.
  void SaveOneQuestionMenu(const QString& folder) {
    TMenuManager menus;
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = "one";
    menu->QuestionCount = 1;
    const std::int32_t first[] = {60, 64, 67}, second[] = {62, 65, 69};
    menu->AddChord(first, "A");
    menu->AddChord(second, "B");
    menus.Add(std::move(menu));
    menus.SaveToFile(QFile::encodeName(QDir(folder).filePath("menus.dat")).toStdString());
  }

  // The window on folder, as the fixture's Start makes it.
  void StartOn(const QString& folder) {
    Form = std::make_unique<TForm1>(
        folder,
        [this] { return std::make_unique<TRecordingMidiOutput>(PortNames, Midi, MidiClock); },
        [this](const QString& text) { Reports << text; }, nullptr, &Clock, MidiClock);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Clock.Advance(0);
  }

  // Selects the menu, starts a test, runs the lead-in and answers its one question.
  void FinishOneTest(int answer) {
    ClickLine(List("ListBox3"), 0);
    Clock.Advance(0);
    Click(Button("Button3"));
    ASSERT_EQ(Button("Button3")->text(), "中止");
    Clock.Advance(2000);
    ASSERT_EQ(Form->Trainer().Position(), 0);
    Click(AnswerButtons().at(answer));
    ASSERT_EQ(Button("Button3")->text(), "スタート");
  }

  // The entries records.dat in folder holds now (-1 while it is missing or not whole).
  static int EntriesOnDisk(const QString& folder) {
    const std::string path = QFile::encodeName(QDir(folder).filePath("records.dat")).toStdString();
    if (!std::filesystem::exists(path)) return -1;
    try {
      TRecordManager records;
      records.LoadFromFile(path);
      return records.Count();
    } catch (const std::exception&) {
      return -1;
    }
  }
};

}  // namespace

// Run only as the child of KilledRightAfterAFinishedTest: finishes one test, says so, and waits
// to be killed.
TEST_F(KeptAtOnceTest, ChildFinishesOneTestAndWaits) {
  const QString folder = qEnvironmentVariable(kChildFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "the child of KilledRightAfterAFinishedTest";
  StartOn(folder);
  FinishOneTest(1);
  std::printf("finished\n");
  std::fflush(stdout);
  QTest::qWait(60000);
  ADD_FAILURE() << "not killed";
}

TEST_F(KeptAtOnceTest, KilledRightAfterAFinishedTest) {
  ASSERT_TRUE(Folder.isValid());
  SaveOneQuestionMenu(Folder.path());
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChildFolder, Folder.path());
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=KeptAtOnceTest.ChildFinishesOneTestAndWaits"});
  ASSERT_TRUE(child.waitForStarted(20000));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return child.state() != QProcess::Running ||
               child.readAllStandardOutput().contains("finished");
      },
      60000));
  ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();

  // The finished test reaches the disk while the window stays open; the program is killed the
  // moment it is there, so no save of the exit runs.
  ASSERT_TRUE(WaitUntil([&] { return EntriesOnDisk(Folder.path()) == 1; }, 30000));
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished(20000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  EXPECT_FALSE(Exists("config.ini"));  // written only at exit

  // The next start has the test.
  StartOn(Folder.path());
  ASSERT_EQ(Form->Records().Count(), 1);
  const TTestRecord& kept = Form->Records().Items(0);
  EXPECT_EQ(kept.Menu()->Title, "one");
  ASSERT_EQ(kept.ItemCount(), 1);
  EXPECT_EQ(kept.GivenAnswer(0), 1);
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("\n").toStdString();
}

TEST_F(KeptAtOnceTest, TwoQuickFinishesLeaveTheNewestHistoryOnDisk) {
  SaveOneQuestionMenu(Folder.path());
  Start();
  FinishOneTest(0);
  FinishOneTest(1);  // while the first save may still be in flight
  ASSERT_TRUE(WaitUntil([&] { return EntriesOnDisk(Folder.path()) == 2; }, 30000));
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
  ASSERT_TRUE(WaitUntil([&] { return !Reports.isEmpty(); }, 30000));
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
  ASSERT_TRUE(WaitUntil([&] { return ReadFile("menus.dat") != menusBefore; }, 30000));
  EXPECT_EQ(ReadFile("records.dat"), damaged);
  Exit();
  EXPECT_EQ(ReadFile("records.dat.damaged"), damaged);
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 1);
}
