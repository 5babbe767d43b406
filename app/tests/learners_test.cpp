// Learners: the list in learners.ini, each learner's folder, and switching the real window.

#include "Learners.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <optional>

#include "Controls.h"
#include "LearnerWindows.h"
#include "OneQuestionFixture.h"

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a comparison with
// non-empty contents also proves that the file is there.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LearnersFile : public ::testing::Test {
 protected:
  // Declared before Top, whose initializer takes its paths from it. Only this folder exists at
  // first; config and data are mere names until something makes them.
  QTemporaryDir Dir;
  // Config and data apart, as in the user's folders.
  TDataFolders Top{Dir.filePath("config"), Dir.filePath("data")};
};

TEST_F(LearnersFile, FirstStartIsOneLearnerOnTodaysFiles) {
  const TLearners learners = TLearners::Load(Top);
  ASSERT_EQ(learners.Count(), 1);
  EXPECT_EQ(learners.Name(0), "学習者 1");
  EXPECT_EQ(learners.Current(), 0);
  EXPECT_EQ(learners.FoldersOf(0).Config, Top.Config);
  EXPECT_EQ(learners.FoldersOf(0).Data, Top.Data);
  EXPECT_FALSE(QFile::exists(learners.ListFileName())) << "looking writes nothing";
}

TEST_F(LearnersFile, KeptInCp932WithCrLfAndReadBack) {
  TLearners learners = TLearners::Load(Top);
  EXPECT_EQ(learners.Add("花子"), 1);
  // The blanks around the name are cut off and the emoji, which CP932 lacks, becomes a single "?"
  // although it takes two QChars. The name is thus read back as "太郎?".
  EXPECT_EQ(learners.Add("  太郎😀 "), 2);
  learners.Rename(0, "お父さん");
  learners.SetCurrent(2);
  EXPECT_EQ(learners.ListFileName(), Top.Config + "/learners.ini");
  // Compared byte for byte, so the order of the keys and the line ends count too. The first
  // learner has no folder line because its files lie in the top folders; next=3 follows the
  // numbers 1 and 2 already given out.
  const QByteArray expected =
      "[learners]\r\ncurrent=2\r\nnext=3\r\ncount=3\r\n" + QByteArray("name0=") +
      QByteArray::fromStdString(ToCp932("お父さん")) +
      "\r\nname1=" + QByteArray::fromStdString(ToCp932("花子")) +
      "\r\nfolder1=1\r\nname2=" + QByteArray::fromStdString(ToCp932("太郎?")) + "\r\nfolder2=2\r\n";
  EXPECT_EQ(Bytes(learners.ListFileName()), expected);

  const TLearners again = TLearners::Load(Top);
  ASSERT_EQ(again.Count(), 3);
  EXPECT_EQ(again.Name(0), "お父さん");
  EXPECT_EQ(again.Name(2), "太郎?");
  EXPECT_EQ(again.Current(), 2);
  EXPECT_EQ(again.FoldersOf(1).Config, Top.Data + "/learners/1");
  EXPECT_EQ(again.FoldersOf(1).Data, Top.Data + "/learners/1");
}

TEST_F(LearnersFile, NamesAreCheckedAndNeverMakeAPath) {
  TLearners learners = TLearners::Load(Top);
  // The third name is the one the first learner gets by default, so it is refused as taken.
  for (const char* bad : {"", "   ", "学習者 1"}) EXPECT_ANY_THROW(learners.Add(bad)) << bad;
  EXPECT_ANY_THROW(learners.Add(QString(41, QChar('a'))));
  // A name like a path is accepted, since the folder comes from a number. It is still number 1:
  // the refused names before it used none up.
  const int index = learners.Add("../../etc");
  EXPECT_EQ(learners.FoldersOf(index).Data, Top.Data + "/learners/1");

  // A hand-edited list: a folder that is no plain number is not used, nor is a learner twice.
  QDir().mkpath(Top.Config);
  QFile file(learners.ListFileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Of the six, A stands without a folder as the first learner, B, C and D fall out for "../x",
  // "-1" and "01", E keeps folder 4, and F falls out for repeating it. That leaves A and E, so
  // current=5 points past the end and the first learner is opened.
  file.write(
      "[learners]\r\ncurrent=5\r\ncount=6\r\nname0=A\r\n"
      "name1=B\r\nfolder1=../x\r\nname2=C\r\nfolder2=-1\r\nname3=D\r\nfolder3=01\r\n"
      "name4=E\r\nfolder4=4\r\nname5=F\r\nfolder5=4\r\n");
  // Closing writes out the buffered text before Load reads the list through a file of its own.
  file.close();
  const TLearners edited = TLearners::Load(Top);
  ASSERT_EQ(edited.Count(), 2);
  EXPECT_EQ(edited.Name(1), "E");
  EXPECT_EQ(edited.FoldersOf(1).Data, Top.Data + "/learners/4");
  EXPECT_EQ(edited.Current(), 0) << "a learner not on the list is not opened";
}

TEST_F(LearnersFile, RemovingKeepsTheFilesAside) {
  TLearners learners = TLearners::Load(Top);
  learners.Add("花子");
  const QString folder = learners.FoldersOf(1).Data;
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile records(folder + "/records.dat");
  ASSERT_TRUE(records.open(QIODevice::WriteOnly));
  records.write("history");
  records.close();

  EXPECT_ANY_THROW(learners.Remove(0)) << "the first learner's files are the program's own";
  // Makes learner 1 the open one, so the next refusal comes from that and not from being the
  // first; going back to 0 afterwards is what lets the same call succeed.
  learners.SetCurrent(1);
  EXPECT_ANY_THROW(learners.Remove(1)) << "the learner open now";
  learners.SetCurrent(0);
  learners.Remove(1);
  EXPECT_EQ(learners.Count(), 1);
  EXPECT_FALSE(QFile::exists(folder));
  EXPECT_EQ(Bytes(folder + ".deleted/records.dat"), "history");
  // A new learner never gets the folder of one deleted.
  EXPECT_EQ(learners.FoldersOf(learners.Add("次郎")).Data, Top.Data + "/learners/2");
  // Read afresh from disk: both the removal and the new learner have reached learners.ini.
  EXPECT_EQ(TLearners::Load(Top).Count(), 2);
}

// The real window, made and switched the way the program does it.
class LearnerWindow : public TOneQuestionFixture {
 protected:
  // Empty until StartLearners, so a test can put files in the folder first. Windows works on this
  // very object, hence it is declared after it and destroyed before it.
  std::optional<TLearners> Learners;
  std::unique_ptr<TLearnerWindows> Windows;
  QStringList TypedNames;  // what the name dialog answers, one per question
  bool AnswerYes = false;
  int Questions = 0;
  int WindowsMade = 0;  // windows the learners' windows have shown

  // Form and Windows both hold the open window. Form has to let go first, or the window would be
  // deleted twice.
  void TearDown() override {
    (void)Form.release();  // the learners' windows own it
    Windows.reset();
  }

  // Call it after the start-up files are written. The list is loaded with a single path, so config
  // and data share the folder and the added learners lie in learners/ below it.
  void StartLearners() {
    Learners = TLearners::Load(Folder.path());
    TForm1::TLearnerHooks dialogs;
    // With no name left to give, the dialog answers nothing, as if it had been dismissed.
    dialogs.AskName = [this](const QString&, const QString&) -> std::optional<QString> {
      if (TypedNames.isEmpty()) return std::nullopt;
      return TypedNames.takeFirst();
    };
    // Counts before answering, so a test can tell a refusal made without asking from a "no".
    dialogs.AskYesNo = [this](const QString&) {
      ++Questions;
      return AnswerYes;
    };
    // Each window gets its own learner's folders but shares the clock, the MIDI record and
    // Reports, so an empty Reports at the end speaks for every window of the test.
    Windows = std::make_unique<TLearnerWindows>(
        *Learners,
        [this](const TDataFolders& folders) {
          return std::make_unique<TForm1>(
              folders,
              [this] { return std::make_unique<TRecordingMidiOutput>(PortNames, Midi, MidiClock); },
              [this](const QString& text) { Reports << text; }, nullptr, &Clock, MidiClock);
        },
        [this](const QString& text) { Reports << text; }, dialogs);
    // Set before Open, so that the first window reaches Form too. The old window is released, not
    // deleted, because it belongs to Windows; a null window is passed on to Form but not counted.
    Windows->OnWindowChanged = [this](TForm1* window) {
      (void)Form.release();
      Form.reset(window);
      if (window) ++WindowsMade;
    };
    Windows->Open();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Clock.Advance(0);
  }

  void ShowSettings() {
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet1"));
  }

  void ShowTests() {
    Find<QTabWidget>("PageControl1")->setCurrentWidget(Find<QWidget>("TabSheet2"));
  }

  // The name is queued before the click, since the handler may ask for it at once.
  void AddLearner(const QString& name) {
    ShowSettings();
    TypedNames << name;
    Button("LearnerAddButton")->click();
  }

  // Selects the learner's line and presses 切り替え; waits for the other window.
  void SwitchTo(int index) {
    ShowSettings();
    List("LearnerList")->setCurrentRow(index);
    // Taken before the click, so the wait holds whether the new window comes during the click or
    // later.
    const int made = WindowsMade;
    Button("LearnerSwitchButton")->click();
    // Counted, not told by its address: the new window may take the old one's memory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsMade > made; }, 10000))
        << Status().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Clock.Advance(0);
  }

  // Takes the folder's number, not the line in the list; the first learner has no such folder.
  QString LearnerFolder(int n) const { return PathOf(QStringLiteral("learners/%1").arg(n)); }
};

TEST_F(LearnerWindow, OneLearnerShowsNoNameAndSwitchingKeepsHistoriesApart) {
  SaveOneQuestionMenu(Folder.path());
  StartLearners();
  EXPECT_EQ(Form->windowTitle(), "Tonfalo");
  ShowSettings();
  ASSERT_TRUE(List("LearnerList")->isVisible());
  EXPECT_EQ(List("LearnerList")->count(), 1);

  AddLearner("花子");
  ASSERT_EQ(List("LearnerList")->count(), 2);
  EXPECT_EQ(List("LearnerList")->item(1)->text(), "花子");
  EXPECT_EQ(Form->windowTitle(), "学習者 1 — Tonfalo");
  ShowTests();
  FinishOneTest(0);

  // Set on the old window so that the new one can be seen to take over its place.
  const QRect place(40, 30, 800, 720);
  Form->setGeometry(place);
  // The new learner's folder is made by hand and given a menu, or there would be no test to finish
  // after the switch.
  ASSERT_TRUE(QDir().mkpath(LearnerFolder(1)));
  SaveOneQuestionMenu(LearnerFolder(1));
  SwitchTo(1);
  // The first learner's files were all written at the switch, as at exit.
  EXPECT_EQ(EntriesOnDisk(Folder.path()), 1);
  EXPECT_TRUE(Exists("config.ini"));
  // Taken once the switch has saved the first learner; later comparisons with it show that nothing
  // the second learner does changes a byte.
  const QByteArray first = ReadFile("records.dat");
  EXPECT_EQ(Form->windowTitle(), "花子 — Tonfalo");
  EXPECT_EQ(Form->geometry(), place);
  EXPECT_EQ(Form->Records().Count(), 0);
  EXPECT_EQ(Form->CourseFileName(), (LearnerFolder(1) + "/course.ini").toStdString());
  FinishOneTest(1);
  FinishOneTest(1);

  SwitchTo(0);
  EXPECT_EQ(EntriesOnDisk(LearnerFolder(1)), 2);
  EXPECT_TRUE(QFile::exists(LearnerFolder(1) + "/config.ini"));
  const QByteArray second = Bytes(LearnerFolder(1) + "/records.dat");
  EXPECT_EQ(ReadFile("records.dat"), first) << "the other learner's tests never came here";
  EXPECT_EQ(Form->Records().Count(), 1);
  EXPECT_EQ(Form->windowTitle(), "学習者 1 — Tonfalo");

  SwitchTo(1);
  EXPECT_EQ(Form->Records().Count(), 2);
  EXPECT_EQ(ReadFile("records.dat"), first);
  (void)Form.release();
  // Form let go of the window just above, so closing may destroy it. No test was finished since
  // the last switch, so both histories must keep their bytes.
  Windows->Close();
  EXPECT_EQ(Bytes(LearnerFolder(1) + "/records.dat"), second);
  EXPECT_EQ(ReadFile("records.dat"), first);
  // The next start opens the learner last chosen.
  EXPECT_EQ(TLearners::Load(Folder.path()).Current(), 1);
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
}

TEST_F(LearnerWindow, SwitchingIsRefusedDuringATest) {
  SaveOneQuestionMenu(Folder.path());
  StartLearners();
  AddLearner("花子");
  // Chosen before the test starts, while the settings page can still be used; the button and the
  // line below would otherwise have no learner to switch to.
  SelectIndex(List("LearnerList"), 1);
  ShowTests();
  ClickLine(List("ListBox3"), 0);
  Clock.Advance(0);
  Click(Button("Button3"));
  ASSERT_TRUE(Timer("Timer1")->Enabled());
  const int made = WindowsMade;
  // The settings page is locked now; the handler refuses all the same.
  Button("LearnerSwitchButton")->click();
  // Activating a line is the other way to switch in the window, and it must be refused as well.
  emit List("LearnerList")->itemActivated(List("LearnerList")->item(1));
  // Gives a switch that was merely put off time to happen, so that the unchanged count means
  // something.
  QTest::qWait(50);
  EXPECT_EQ(WindowsMade, made);
  EXPECT_EQ(Status(), "テスト中は学習者を切り替えられません");
  EXPECT_EQ(Learners->Current(), 0);
  // Asked directly, past the window's own handlers, the switch is refused too.
  EXPECT_FALSE(Windows->SwitchTo(1));
  EXPECT_EQ(WindowsMade, made);
}

TEST_F(LearnerWindow, RenamedAndDeletedWithAQuestion) {
  StartLearners();
  AddLearner("花子");
  AddLearner("太郎");
  SwitchTo(2);  // makes 太郎's files
  SwitchTo(0);
  // Leaving a learner writes its files, so the deletion below has a real folder to move aside.
  ASSERT_TRUE(QFile::exists(LearnerFolder(2) + "/config.ini"));

  ShowSettings();
  List("LearnerList")->setCurrentRow(2);
  TypedNames << "次郎";
  Button("LearnerRenameButton")->click();
  EXPECT_EQ(List("LearnerList")->item(2)->text(), "次郎");
  TypedNames << "花子";  // taken
  Button("LearnerRenameButton")->click();
  // A taken name is told through Reports, and the old name stays. The list is cleared afterwards
  // so that the last check covers the deletions alone.
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_EQ(Learners->Name(2), "次郎");
  Reports.clear();

  // The first learner and the one open now are not deleted, and nobody is asked.
  List("LearnerList")->setCurrentRow(0);
  Button("LearnerDeleteButton")->click();
  EXPECT_EQ(Status(), "最初の学習者は削除できません");
  EXPECT_EQ(Questions, 0);
  EXPECT_EQ(Learners->Count(), 3);

  List("LearnerList")->setCurrentRow(2);
  AnswerYes = false;
  Button("LearnerDeleteButton")->click();
  EXPECT_EQ(Questions, 1);
  EXPECT_EQ(Learners->Count(), 3);
  AnswerYes = true;
  Button("LearnerDeleteButton")->click();
  EXPECT_EQ(Learners->Count(), 2);
  EXPECT_FALSE(QFile::exists(LearnerFolder(2)));
  EXPECT_TRUE(QFile::exists(LearnerFolder(2) + ".deleted/config.ini"));
  EXPECT_EQ(List("LearnerList")->count(), 2);

  SwitchTo(1);
  List("LearnerList")->setCurrentRow(1);
  // AnswerYes is still true here, so the refusal alone keeps this learner. Questions stays at 2:
  // one "no" and one "yes" for the learner deleted before.
  Button("LearnerDeleteButton")->click();
  EXPECT_EQ(Learners->Count(), 2) << "the learner open now";
  EXPECT_EQ(Questions, 2) << "not asked again";
  SwitchTo(0);
  List("LearnerList")->setCurrentRow(1);
  Button("LearnerDeleteButton")->click();
  EXPECT_EQ(Learners->Count(), 1);
  // With a single learner left the title drops the name again, without a new window.
  EXPECT_EQ(Form->windowTitle(), "Tonfalo");
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
}

}  // namespace
