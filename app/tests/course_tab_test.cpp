// The course page on the real window: a whole course test from "コースで練習", moving on and
// back, today's count and the run of days across midnight on the page's clock, a damaged course
// file, the children's coloured answer buttons, and "取り違えを練習" on the results page.

#include <QAccessible>
#include <QCheckBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <set>

#include "../../training/tests/HistoryBuilder.h"
#include "CourseTab.h"
#include "FlagButton.h"
#include "FormFixture.h"
#include "PageControl.h"

namespace {

// Drives the course page, the test page and the results page of the started form and checks what
// the labels say and what lands in the files. History and course files are written before Start(),
// because the form takes them in as it comes up. Two clocks are in play: Clock moves the form's
// timers, while SetNow fixes the date that the course page sees. The later tests cover the
// coloured buttons and the practice menu made from a test's mistakes.
const bool kLocalePinned = [] {
  // Done while globals are initialised, ahead of the tests, so that dates and texts come out the
  // same on every machine.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  setenv("TZ", "Asia/Tokyo", 1);
  return true;
}();

// A course test of stage at time, all right but for the first mistakes questions.
void AddCourseTest(TRecordManager& records, std::int32_t stage, TDateTime time,
                   std::int32_t mistakes = 0) {
  const auto menu = MakeCourseMenu(stage, kCourseDefaultQuestions);
  std::vector<std::int32_t> asked, given;
  for (std::int32_t q = 0; q < menu->QuestionCount; ++q) {
    // The chords are asked in turn: with two chords the questions go 0, 1, 0, 1.
    asked.push_back(q % menu->ChordCount());
    // A mistake gives the next chord, wrapping at the end: with two chords, 1 is answered with (1
    // + 1) % 2 = 0. This is a wrong answer as long as the menu has more than one chord.
    given.push_back(q < mistakes ? (asked.back() + 1) % menu->ChordCount() : asked.back());
  }
  AddTest(records, *menu, time, asked, given);
}

class CourseTabTest : public TFormFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(kLocalePinned); }

  void SaveRecords(const TRecordManager& records) {
    records.SaveToFile(PathOf("records.dat").toStdString());
  }
  void WriteCourse(const std::string& text) {
    WriteFile("course.ini", QByteArray::fromStdString(text));
  }

  TPageControl* Pages() const { return Find<TPageControl>("PageControl1"); }
  TCourseTab* Page() const { return Find<TCourseTab>("TabSheet8"); }
  QString Front() const { return Pages()->currentWidget()->objectName(); }
  void ShowCourse() {
    // RequestPage can refuse, as it does while a test is under way, so the result is checked.
    ASSERT_TRUE(Pages()->RequestPage(Pages()->indexOf(Page())));
    QCoreApplication::processEvents();
  }
  void SetNow(TDateTime now) {
    // The time is copied into the clock, which then stands still until the next SetNow.
    Page()->SetClock([now] { return now; });
  }
  QString Text(const char* label) const { return Label(label)->text(); }
  QStringList Lines(const char* list) const {
    QStringList lines;
    for (int i = 0; i < List(list)->count(); ++i) lines << List(list)->item(i)->text();
    return lines;
  }
  QString SelectedMenu() const {
    const auto selected = List("ListBox3")->selectedItems();
    // Gives a null string unless exactly one row is selected, so no selection and several both
    // fail a comparison with a name.
    return selected.size() == 1 ? selected.first()->text() : QString();
  }
  QStringList AnswerNames() const {
    QStringList names;
    for (QPushButton* b : AnswerButtons()) names << b->text();
    return names;
  }
};

TEST_F(CourseTabTest, AWholeCourseTestAtStageOneAsksOnlyItsTwoChords) {
  Start();
  EXPECT_EQ(Pages()->tabText(Pages()->indexOf(Page())), "コース");
  EXPECT_EQ(Pages()->indexOf(Page()), Pages()->indexOf(Find<QWidget>("TabSheet7")) + 1);
  EXPECT_EQ(Page()->findChild<QWidget*>(), nullptr);  // built when first shown
  ShowCourse();
  EXPECT_TRUE(Button("PracticeButton")->isVisible());
  EXPECT_EQ(Text("StageLabel"), "ステージ 1 / 13（まだ始めていません）");
  EXPECT_FALSE(Exists("course.ini")) << "looking begins nothing";
  const TDateTime begun = Now();
  // Pins the page's date before the click that begins the course.
  SetNow(begun);

  Click(Button("PracticeButton"));
  // The course began: its file, its menu in the library, the test page with a test under way.
  EXPECT_TRUE(Page()->State().Begun());
  EXPECT_NE(ReadFile("course.ini").indexOf("stage=1\r\n"), -1);
  EXPECT_EQ(Front(), "TabSheet2");
  EXPECT_EQ(SelectedMenu(), "コース 2: ドミソ・ドファラ");
  EXPECT_EQ(List("ListBox3")->count(), 2) << "the default menu and the course's";
  EXPECT_EQ(Button("Button3")->text(), "中止");
  EXPECT_EQ(AnswerNames(), QStringList({"ドミソ", "ドファラ"}));
  // Locked on the test page like every other page, the course page included.
  EXPECT_FALSE(Pages()->RequestPage(Pages()->indexOf(Page())));

  Clock.Advance(2000);
  EXPECT_EQ(Label("Label2")->text(), "1 / 25 問目");
  std::set<TChord> heard;
  for (int q = 0; q < 25; ++q) {
    // The notes are read before the click, since the answer moves the trainer on. The set folds 25
    // questions into the distinct chords heard.
    heard.insert(Form->Trainer().CurrentNotes());
    // The index of the correct answer is also the index of its button.
    Click(AnswerButtons().at(Form->Trainer().CorrectAnswer()));
    // Lets timers that are already due run, so that the next question is up before the loop goes
    // on.
    Clock.Advance(0);
  }
  EXPECT_EQ(heard, (std::set<TChord>{{60, 64, 67}, {60, 65, 69}}));
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  ASSERT_EQ(Form->Records().Count(), 1);
  const TTestRecord& record = Form->Records().Items(0);
  EXPECT_TRUE(record.Menu()->SameAs(*MakeCourseMenu(1, 25)));
  EXPECT_EQ(CourseStageOf(*record.Menu()), 1);
  for (int q = 0; q < 25; ++q) EXPECT_EQ(record.GivenAnswer(q), record.CorrectAnswer(q));

  // The page counts it.
  SetNow(Form->Records().TimeOf(0));
  ShowCourse();
  EXPECT_EQ(Text("StageLabel"), "ステージ 1 / 13（和音 2 つ）");
  EXPECT_EQ(Text("TodayLabel"), "きょうのテスト: 1 / 5 回");
  ASSERT_EQ(List("StageTestList")->count(), 1);
  EXPECT_TRUE(Lines("StageTestList").first().endsWith("25 / 25 問（100%）"));
  EXPECT_EQ(Text("MoveOnLabel"),
            "次の和音へ進むには、このステージのテストが 5 回必要です（いま 1 回）。");
  EXPECT_FALSE(Button("NextStageButton")->isEnabled());
  // There is no stage before the first.
  EXPECT_FALSE(Button("PreviousStageButton")->isEnabled());
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
}

TEST_F(CourseTabTest, TheParentMovesOnAndBack) {
  TRecordManager records;
  // Integer division spreads the five tests over two days: i = 0, 1, 2 fall on 1 May and 3, 4 on 2
  // May. Both conditions for moving on are just met, five perfect tests and two days.
  for (int i = 0; i < 5; ++i) AddCourseTest(records, 1, At(2026, 5, 1 + i / 3, 17, i));
  SaveRecords(records);
  // The stage begins at 09:00, before the first test at 17:00, so all five tests belong to it.
  WriteCourse("[course]\r\nstage=1\r\ngoal=5\r\nquestions=25\r\nstage1=2026-05-01 09:00:00\r\n");
  Start();
  QStringList asked;
  bool answer = true;
  // Stands in for the question to the parent. Both locals are captured by reference, so changing
  // answer between clicks changes the reply, and they must outlive every click.
  Page()->SetConfirm([&](const QString& question) {
    asked << question;
    return answer;
  });
  const TDateTime now = At(2026, 5, 2, 20);
  SetNow(now);
  ShowCourse();
  EXPECT_EQ(Text("MoveOnLabel"),
            "直近 5 回のテストがすべて 100% で、2 日以上にわたっています。"
            "次の和音へ進めます。");
  // The day of the start counts as day 1, so 2 May is day 2 of a stage begun on 1 May.
  EXPECT_EQ(Text("StageDaysLabel"),
            "このステージを始めた日: 2026/05/01（2 日目）\n"
            "1つの和音に 2 週間（14 日）ほどかけるのが目安です。");
  ASSERT_TRUE(Button("NextStageButton")->isEnabled());

  answer = false;
  Click(Button("NextStageButton"));
  EXPECT_EQ(asked, QStringList({"次の和音「シレソ」（青）へ進みますか?"}));
  EXPECT_EQ(Page()->State().Stage, 1) << "the parent said no";

  answer = true;
  Click(Button("NextStageButton"));
  EXPECT_EQ(Page()->State().Stage, 2);
  // The new stage begins at the page's clock, not at the system's.
  EXPECT_EQ(Page()->State().Began.back(), now);
  // Moving on keeps the start of stage 1 and adds a line for stage 2.
  EXPECT_EQ(ReadFile("course.ini").toStdString(),
            "[course]\r\nstage=2\r\ngoal=5\r\nquestions=25\r\nstage1=2026-05-01 09:00:00\r\n"
            "stage2=2026-05-02 20:00:00\r\n");
  EXPECT_EQ(Lines("ListBox3").last(), "コース 3: ドミソ・ドファラ・シレソ")
      << "the stage's menu joins the library as it begins";
  EXPECT_EQ(Front(), "TabSheet8");
  EXPECT_EQ(Text("StageLabel"), "ステージ 2 / 13（和音 3 つ）");
  EXPECT_NE(Text("StageChordsLabel").indexOf("シレソ（青）　← 新しい和音"), -1);
  EXPECT_FALSE(Button("NextStageButton")->isEnabled());
  EXPECT_TRUE(Button("PreviousStageButton")->isEnabled());
  EXPECT_EQ(Text("MoveOnLabel"),
            "次の和音へ進むには、このステージのテストが 5 回必要です（いま 0 回）。");

  // Back: stage 1 begins again, so its earlier perfect tests no longer count.
  SetNow(now + 0.01);
  Click(Button("PreviousStageButton"));
  EXPECT_EQ(asked.last(), "ステージ 1 に戻りますか? ステージ 1 はきょうから数え直します。");
  EXPECT_EQ(Page()->State().Stage, 1);
  // Stage 1 gets a new start and the entry for stage 2 is gone, so one time is left.
  EXPECT_EQ(Page()->State().Began, std::vector<TDateTime>{now + 0.01});
  EXPECT_FALSE(Button("NextStageButton")->isEnabled());
  EXPECT_FALSE(Button("PreviousStageButton")->isEnabled());
  EXPECT_NE(ReadFile("course.ini").indexOf("stage=1\r\n"), -1);
  EXPECT_EQ(ReadFile("course.ini").indexOf("stage2="), -1);
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
}

TEST_F(CourseTabTest, TodayAndTheRunOfDaysAcrossMidnight) {
  TRecordManager records;
  // Three days in a row reach the goal of five, with 5, 6 and 5 tests. The last five run from
  // 23:50 to 23:54, close to midnight.
  for (int i = 0; i < 5; ++i) AddCourseTest(records, 1, At(2026, 5, 9, 18, i));
  for (int i = 0; i < 6; ++i) AddCourseTest(records, 1, At(2026, 5, 10, 18, i));
  for (int i = 0; i < 5; ++i) AddCourseTest(records, 1, At(2026, 5, 11, 23, 50 + i));
  SaveRecords(records);
  WriteCourse("[course]\r\nstage=1\r\ngoal=5\r\nquestions=25\r\nstage1=2026-05-01 09:00:00\r\n");
  Start();
  SetNow(At(2026, 5, 11, 23, 59, 59));
  ShowCourse();
  EXPECT_EQ(Text("TodayLabel"), "きょうのテスト: 5 / 5 回（達成）");
  EXPECT_EQ(Text("GoalRunLabel"), "目標を続けて達成した日数: 3 日");

  // Two seconds later it is a new day with no tests. The label is read straight after, without
  // reloading the page. The run stays at 3 because an unfinished day does not break it.
  SetNow(At(2026, 5, 12, 0, 0, 1));  // the shown page follows its clock
  EXPECT_EQ(Text("TodayLabel"), "きょうのテスト: 0 / 5 回");
  EXPECT_EQ(Text("GoalRunLabel"), "目標を続けて達成した日数: 3 日") << "today is not over yet";
  EXPECT_TRUE(Text("StageDaysLabel").startsWith("このステージを始めた日: 2026/05/01（12 日目）"))
      << Text("StageDaysLabel").toStdString();

  // A goal of six: only the 10th had six. It is kept in the course file.
  Find<QSpinBox>("DailyGoalBox")->setValue(6);
  EXPECT_EQ(Text("TodayLabel"), "きょうのテスト: 0 / 6 回");
  EXPECT_EQ(Text("GoalRunLabel"), "目標を続けて達成した日数: 0 日");
  // Back on the 11th, yesterday is the 10th with six tests, which counts. The 9th had five and
  // ends the run at 1.
  SetNow(At(2026, 5, 11, 12));
  EXPECT_EQ(Text("GoalRunLabel"), "目標を続けて達成した日数: 1 日");
  EXPECT_NE(ReadFile("course.ini").indexOf("goal=6\r\n"), -1);

  // The 12th has passed without a test, and a finished day below the goal breaks the run.
  SetNow(At(2026, 5, 13, 0, 0, 1));
  EXPECT_EQ(Text("GoalRunLabel"), "目標を続けて達成した日数: 0 日");
}

TEST_F(CourseTabTest, ADamagedCourseFileIsReportedKeptAsideAndRebuiltFromTheHistory) {
  TRecordManager records;
  // The history reaches stage 2 only, with its first test on the 9th.
  AddCourseTest(records, 1, At(2026, 5, 1, 17));
  AddCourseTest(records, 2, At(2026, 5, 9, 17, 30));
  AddCourseTest(records, 2, At(2026, 5, 10, 17, 30), 1);
  SaveRecords(records);
  // The text breaks off inside a date. It claims stage 3, which the history does not bear out, so
  // the rebuilt file shows which of the two was used.
  const QByteArray damaged = "[course]\r\nstage=3\r\ngoal=5\r\nquestions=25\r\nstage1=2026-05-0";
  WriteFile("course.ini", damaged);
  Start();
  ASSERT_EQ(Reports.size(), 1) << Reports.join('\n').toStdString();
  EXPECT_TRUE(
      Reports[0].startsWith(PathOf("course.ini") + " を読めません: コースの記録が壊れています"))
      << Reports[0].toStdString();
  EXPECT_TRUE(
      Reports[0].endsWith(PathOf("course.ini.damaged") +
                          " として残し、コースを履歴から組み立て直しました（ステージ 2）。"))
      << Reports[0].toStdString();
  EXPECT_EQ(ReadFile("course.ini.damaged"), damaged);
  // Each stage begins at the time of its first test in the history: 17:00 on the 1st and 17:30 on
  // the 9th.
  EXPECT_EQ(ReadFile("course.ini").toStdString(),
            "[course]\r\nstage=2\r\ngoal=5\r\nquestions=25\r\nstage1=2026-05-01 17:00:00\r\n"
            "stage2=2026-05-09 17:30:00\r\n");
  SetNow(At(2026, 5, 10, 20));
  ShowCourse();
  EXPECT_EQ(Text("StageLabel"), "ステージ 2 / 13（和音 3 つ）");
  EXPECT_EQ(Lines("StageTestList").size(), 2);
  // The test with one mistake counts towards the five as well.
  EXPECT_EQ(Text("MoveOnLabel"),
            "次の和音へ進むには、このステージのテストが 5 回必要です（いま 2 回）。");
}

TEST_F(CourseTabTest, ChildButtonsAreFlagsNamedForScreenReaders) {
  TMenuManager menus;
  // The first and the third chord have the same notes but different names. Only the first becomes
  // a flag, so the name decides the colour and not the notes.
  menus.Add(
      MakeMenu("色", 10,
               {{{60, 64, 67}, "ドミソ"}, {{58, 62, 65}, "シ♭レファ"}, {{60, 64, 67}, "ドミソ4"}}));
  menus.SaveToFile(PathOf("menus.dat").toStdString());
  const QByteArray config =
      QByteArray::fromStdString(Cp932FromUtf8("[a]\r\ndev=内蔵シンセサイザー\r\ncanning=1\r\n"));
  WriteFile("config.ini", config);
  Start();
  // The device opens at start-up and plays its test chord; then the port is quiet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->OpenPort() == 0; }, 10000));
  ASSERT_TRUE(WaitForMidi(1));
  Clock.Advance(100);
  // Waits for all of the start-up messages, so that none of them arrives after the Clear() below
  // and shifts the indexes.
  ASSERT_TRUE(WaitForMidi(1 + 16 + 6));
  EXPECT_EQ(Find<QCheckBox>("ChildButtonsBox")->text(), "こども向けのボタン");
  ASSERT_EQ(AnswerButtons().size(), 3);
  for (QPushButton* b : AnswerButtons()) EXPECT_EQ(qobject_cast<TFlagButton*>(b), nullptr);

  Find<QCheckBox>("ChildButtonsBox")->setChecked(true);
  // The list is fetched again because a plain button cannot turn into a TFlagButton; ticking the
  // box puts new objects in place.
  const QList<QPushButton*> buttons = AnswerButtons();
  ASSERT_EQ(buttons.size(), 3);
  struct TExpected {
    const char* Name;
    const char* Description;
    QColor Colour;
  };
  // An invalid colour marks a chord that is expected to keep its plain button, with an empty
  // description.
  const TExpected expected[] = {{"ドミソ", "色: 赤", QColor(220, 30, 40)},
                                {"シ♭レファ", "色: 白", QColor(255, 255, 255)},
                                {"ドミソ4", "", QColor()}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(buttons[i]);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), expected[i].Name);
    EXPECT_EQ(a11y->text(QAccessible::Description), expected[i].Description);
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    auto* flag = qobject_cast<TFlagButton*>(buttons[i]);
    EXPECT_EQ(flag != nullptr, expected[i].Colour.isValid());
    if (flag) {
      EXPECT_EQ(flag->Colour(), expected[i].Colour);
      EXPECT_EQ(flag->size(), TFlagButton::kSize);
      // The third button stayed plain, so it serves as the measure for the larger flag font.
      EXPECT_GT(flag->font().pixelSize(), AnswerButtons()[2]->font().pixelSize());
    } else {
      EXPECT_EQ(buttons[i]->size(), QSize(110, 25));
    }
  }
  // A flag is pressed from the keyboard like any button: outside a test it plays its chord.
  Midi->Clear();
  buttons[0]->setFocus();
  QTest::keyClick(buttons[0], Qt::Key_Return);
  ASSERT_TRUE(WaitForMidi(16 + 3));
  // Sixteen messages come before the three notes, so index 16 is the first note-on.
  EXPECT_EQ(Midi->MessageValues()[16], NoteOn(60, 127));

  // Kept in config.ini under a key of its own; the keys before it keep their bytes.
  Exit();
  const QByteArray saved = ReadFile("config.ini");
  // The old text must survive as an exact prefix, so the new key can only come after it.
  EXPECT_TRUE(saved.startsWith(config)) << saved.toStdString();
  EXPECT_NE(saved.indexOf("child=1\r\n"), -1);
  // A second start in the same folder reads back what the exit saved.
  Start();
  EXPECT_TRUE(Find<QCheckBox>("ChildButtonsBox")->isChecked());
  EXPECT_NE(qobject_cast<TFlagButton*>(AnswerButtons().at(0)), nullptr);
}

TEST_F(CourseTabTest, ChildButtonsOffLeaveConfigWithoutTheirKey) {
  Start();
  Exit();
  // The key is written only when the box is ticked, so its absence stands for the plain buttons.
  EXPECT_EQ(ReadFile("config.ini").indexOf("child"), -1);
}

// "取り違えを練習" on the results page.
class ConfusionPracticeTest : public CourseTabTest {
 protected:
  // Hides the fixture's own Start(), which is why the call below is qualified. The records have to
  // be saved before it.
  void Start(const std::vector<std::int32_t>& given) {
    TRecordManager records;
    const auto menu = MakeDefaultMenu();
    // Answers: ドミソ4 0, シレソ3 1, ドファラ4 2, ラドファ3 3, レソシ4 4, ミソド4 5.
    AddTest(records, *menu, At(2026, 5, 1, 17), {5, 5, 5, 4, 0, 1}, given);
    SaveRecords(records);
    TFormFixture::Start();
    Pages()->setCurrentWidget(Find<QWidget>("TabSheet3"));
  }
  void SelectTop() {
    auto* history = Find<QListView>("ListBox2");
    // Selects row 0, the only test in the history, through the selection model.
    history->selectionModel()->select(history->model()->index(0, 0),
                                      QItemSelectionModel::ClearAndSelect);
  }
};

TEST_F(ConfusionPracticeTest, MakesAMenuOfTheMostConfusedPairAndSelectsIt) {
  // ミソド4 taken for レソシ4 twice, レソシ4 for ミソド4 once; ドミソ4 for シレソ3 once.
  Start({4, 4, 5, 5, 1, 1});
  Click(Button("ConfusionPracticeButton"));
  // Nothing is selected yet, so the button only asks for a test and the page stays.
  EXPECT_EQ(Status(), "テストを選んでください");
  EXPECT_EQ(Front(), "TabSheet3");

  SelectTop();
  Click(Button("ConfusionPracticeButton"));
  EXPECT_EQ(Front(), "TabSheet2");
  EXPECT_EQ(SelectedMenu(), "練習: ミソド4・レソシ4");
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "練習: ミソド4・レソシ4");
  // The buttons follow the order of the chords in the tested menu, 4 before 5, while the menu's
  // name puts them the other way round.
  EXPECT_EQ(AnswerNames(), QStringList({"レソシ4", "ミソド4"}));
  EXPECT_EQ(Button("Button3")->text(), "スタート") << "chosen, not started";
  EXPECT_EQ(Form->Menus().Count(), 2);
  const TTrainingMenu& practice = Form->Menus().Items(1);
  EXPECT_EQ(practice.QuestionCount, 30);
  EXPECT_EQ(practice.ChordNotes(0), (TChord{62, 67, 71}));
  EXPECT_EQ(practice.ChordNotes(1), (TChord{64, 67, 72}));

  // Asked again, the library holds it already.
  Pages()->setCurrentWidget(Find<QWidget>("TabSheet3"));
  SelectTop();
  Click(Button("ConfusionPracticeButton"));
  // An equal menu is selected again and not added, so repeated clicks do not fill the library.
  EXPECT_EQ(Form->Menus().Count(), 2);
  EXPECT_EQ(SelectedMenu(), "練習: ミソド4・レソシ4");
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
}

TEST_F(ConfusionPracticeTest, WithoutConfusionItSaysSo) {
  // The answers equal the asked chords, so there is no pair to practise and no menu is made.
  Start({5, 5, 5, 4, 0, 1});
  SelectTop();
  Click(Button("ConfusionPracticeButton"));
  EXPECT_EQ(Status(), "選んだテストに取り違えはありません");
  EXPECT_EQ(Front(), "TabSheet3");
  EXPECT_EQ(Form->Menus().Count(), 1);
}

}  // namespace
