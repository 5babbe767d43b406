// The test tab driven by clicks: a whole test of the default menu, its timeline and MIDI
// messages, ignored clicks, stopping, peeking, listening, and menus that cannot give a test.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <set>

#include "FormFixture.h"

namespace {

class TestTabTest : public TFormFixture {
 protected:
  // Starts with port 0 saved as the device, so start-up opens it; waits until the start-up's
  // program change and test chord, releases included, have gone out and forgets them.
  void Start() {
    WriteFile("config.ini",
              QByteArray::fromStdString(Cp932FromUtf8("[a]\r\ndev=内蔵シンセサイザー\r\n")));
    TFormFixture::Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Midi->OpenPort() == 0; }, 10000));
    ASSERT_TRUE(WaitForMidi(1));
    Clock.Advance(100);
    ASSERT_TRUE(WaitForMidi(1 + 16 + 6));
    Midi->Clear();
  }

  // Selects the menu of line row in ListBox3 and lets Timer2 see it.
  void SelectMenu(int row) {
    ClickLine(List("ListBox3"), row);
    Clock.Advance(0);
  }

  // Clicks "スタート" and runs the lead-in up to the first question (2000 ms).
  void StartTest() {
    Click(Button("Button3"));
    ASSERT_EQ(Button("Button3")->text(), "中止");
    Clock.Advance(2000);
    ASSERT_EQ(Form->Trainer().Position(), 0);
  }

  QPushButton* AnswerButton(int answer) { return AnswerButtons().at(answer); }

  void SaveMenus(std::vector<std::unique_ptr<TTrainingMenu>> list) {
    TMenuManager menus;
    for (auto& menu : list) menus.Add(std::move(menu));
    menus.SaveToFile(PathOf("menus.dat").toStdString());
  }

  static std::unique_ptr<TTrainingMenu> Menu(const std::string& title, std::int32_t count,
                                             int chords) {
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = title;
    menu->QuestionCount = count;
    for (int i = 0; i < chords; ++i) {
      const std::int32_t notes[] = {60 + i, 64 + i};
      menu->AddChord(notes, "c" + std::to_string(i));
    }
    return menu;
  }

  // The messages of the port that are not releases (note-on with velocity 0).
  std::vector<std::uint32_t> Sounding() const {
    std::vector<std::uint32_t> sounding;
    for (const std::uint32_t m : Midi->MessageValues())
      if (!(StatusOf(m) == 0x90 && Data2Of(m) == 0)) sounding.push_back(m);
    return sounding;
  }

  // What PlayChord queues before the releases: All Sound Off on channels 0..15, then the notes.
  static std::vector<std::uint32_t> ChordStart(const TChord& notes, std::uint8_t below) {
    std::vector<std::uint32_t> messages;
    for (std::uint8_t c = 0; c < 16; ++c) messages.push_back(AllSoundOff(c));
    const std::int32_t top = *std::max_element(notes.begin(), notes.end());
    for (const std::int32_t n : notes)
      messages.push_back(NoteOn(static_cast<std::uint8_t>(n), n == top ? 127 : below));
    return messages;
  }
};

TEST_F(TestTabTest, WholeTestOfTheDefaultMenu) {
  Start();
  SelectMenu(0);
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "でふぉると 6");
  Find<QScrollBar>("ScrollBar1")->setValue(40);
  const std::int64_t t0 = Clock.NowMs();

  Click(Button("Button3"));
  EXPECT_EQ(Button("Button3")->text(), "中止");
  EXPECT_FALSE(List("ListBox3")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>("CheckBox1")->isEnabled());
  EXPECT_TRUE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Timer("Timer1")->Interval(), 500);
  EXPECT_EQ(Form->Trainer().Position(), -3);

  // The lead-in: three "そろそろ開始" at 500 ms steps; a click there is ignored.
  struct TStep {
    std::int64_t At;
    const char* Label;
    std::int32_t Position;
  };
  const TStep leadIn[] = {{499, "", -3},
                          {500, "そろそろ開始", -2},
                          {1000, "そろそろ開始", -1},
                          {1499, "そろそろ開始", -1},
                          {1500, "そろそろ開始", 0},
                          {1999, "そろそろ開始", 0}};
  for (const TStep& step : leadIn) {
    Clock.Advance(t0 + step.At - Clock.NowMs());
    EXPECT_EQ(Label("Label2")->text(), QString::fromUtf8(step.Label)) << step.At;
    EXPECT_EQ(Form->Trainer().Position(), step.Position) << step.At;
    Click(AnswerButton(0));  // ignored: no answer stored, no chord
  }
  EXPECT_EQ(Midi->Count(), 0u);

  // 2000 ms after the click: the first chord and the counter.
  Clock.Advance(t0 + 2000 - Clock.NowMs());
  EXPECT_EQ(Label("Label2")->text(), "1 / 30 問目");
  EXPECT_EQ(Timer("Timer1")->Interval(), 1);
  EXPECT_EQ(Timer("Timer1")->Tag(), 1);

  std::vector<std::uint32_t> expected;
  std::vector<std::int32_t> clicked;
  for (int q = 0; q < 30; ++q) {
    SCOPED_TRACE(q);
    EXPECT_EQ(Label("Label2")->text(), QStringLiteral("%1 / 30 問目").arg(q + 1));
    const TChord notes = Form->Trainer().CurrentNotes();
    ASSERT_EQ(notes.size(), 3u);
    const std::vector<std::uint32_t> chord = ChordStart(notes, 40);
    expected.insert(expected.end(), chord.begin(), chord.end());
    // The note-ons have gone out before the answer is given.
    ASSERT_TRUE(WaitForMidi(expected.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sounding().size() >= expected.size(); }, 10000));
    if (q == 0) {
      // The releases follow the note-ons 299 ms later, by the port's own clock.
      ASSERT_TRUE(WaitForMidi(16 + 6));
      const std::vector<TRecordedMessage> sent = Midi->Messages();
      for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(sent[16 + 3 + n].Message, NoteOn(static_cast<std::uint8_t>(notes[n]), 0));
        EXPECT_EQ(sent[16 + 3 + n].Time - sent[16 + n].Time, 299u);
      }
      const std::uint8_t top = static_cast<std::uint8_t>(notes[2]);
      EXPECT_EQ(Data2Of(sent[16 + 2].Message), 127) << "top note " << int(top);
      EXPECT_EQ(Data2Of(sent[16 + 0].Message), 40);
      EXPECT_EQ(Data2Of(sent[16 + 1].Message), 40);
    }
    // Answer right on even questions, wrong on odd ones.
    const std::int32_t correct = Form->Trainer().CorrectAnswer();
    const std::int32_t answer = q % 2 == 0 ? correct : (correct + 1) % 6;
    Click(AnswerButton(answer));
    clicked.push_back(answer);
    if (q < 29) {
      // The next chord is due at once; a second click before it is played is ignored.
      EXPECT_EQ(Timer("Timer1")->Tag(), 0);
      EXPECT_EQ(Clock.NextDue(), Clock.NowMs());
      Click(AnswerButton((answer + 3) % 6));
      EXPECT_EQ(Form->Trainer().Position(), q + 1);
      Clock.Advance(0);
    }
  }

  // After the thirtieth answer the test has stopped and gone into the history.
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  EXPECT_TRUE(List("ListBox3")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isEnabled());
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Label("Label2")->text(), "30 / 30 問目");
  ASSERT_EQ(Form->Records().Count(), 1);
  const TTestRecord& record = Form->Records().Items(0);
  ASSERT_EQ(record.ItemCount(), 30);
  for (int q = 0; q < 30; ++q) EXPECT_EQ(record.GivenAnswer(q), clicked[q]) << q;
  EXPECT_TRUE(record.Menu()->SameAs(*MakeDefaultMenu()));

  // Exactly one chord per question went out, nothing else.
  Clock.Advance(1000);
  EXPECT_EQ(Sounding(), expected);
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join('\n').toStdString();
}

TEST_F(TestTabTest, ChordWithTheScrollBarAt40) {
  // The chord 60, 64, 67 outside a test: answer ドミソ4 of the default menu.
  Start();
  Find<QScrollBar>("ScrollBar1")->setValue(40);
  Click(AnswerButton(0));
  ASSERT_TRUE(WaitForMidi(16 + 6));
  const std::vector<TRecordedMessage> sent = Midi->Messages();
  ASSERT_EQ(sent.size(), 22u);
  for (std::uint8_t c = 0; c < 16; ++c) EXPECT_EQ(sent[c].Message, AllSoundOff(c));
  EXPECT_EQ(sent[16].Message, NoteOn(60, 40));
  EXPECT_EQ(sent[17].Message, NoteOn(64, 40));
  EXPECT_EQ(sent[18].Message, NoteOn(67, 127));
  EXPECT_EQ(sent[19].Message, NoteOn(60, 0));
  EXPECT_EQ(sent[20].Message, NoteOn(64, 0));
  EXPECT_EQ(sent[21].Message, NoteOn(67, 0));
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(sent[16 + n].Time, sent[16].Time);
    EXPECT_EQ(sent[19 + n].Time - sent[16].Time, 299u);
  }
}

TEST_F(TestTabTest, TopNoteTwiceIsPlayedLoudTwice) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = "twice";
  menu->QuestionCount = 1;
  const std::int32_t notes[] = {67, 60, 67};
  menu->AddChord(notes, "x");
  std::vector<std::unique_ptr<TTrainingMenu>> list;
  list.push_back(std::move(menu));
  SaveMenus(std::move(list));
  Start();
  Find<QScrollBar>("ScrollBar1")->setValue(0);
  Click(AnswerButton(0));
  ASSERT_TRUE(WaitForMidi(16 + 3));
  const std::vector<std::uint32_t> sent = Midi->MessageValues();
  EXPECT_EQ(sent[16], NoteOn(67, 127));
  EXPECT_EQ(sent[17], NoteOn(60, 0));
  EXPECT_EQ(sent[18], NoteOn(67, 127));
}

TEST_F(TestTabTest, StopRecordsNothingAndTheNextStartBeginsAfresh) {
  Start();
  SelectMenu(0);
  StartTest();
  Click(AnswerButton(0));
  Clock.Advance(0);
  Click(AnswerButton(1));
  Clock.Advance(0);
  ASSERT_EQ(Form->Trainer().Position(), 2);
  ASSERT_EQ(Label("Label2")->text(), "3 / 30 問目");

  Click(Button("Button3"));  // "中止"
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  EXPECT_TRUE(List("ListBox3")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isEnabled());
  EXPECT_EQ(Form->Records().Count(), 0);
  EXPECT_EQ(Form->Trainer().Position(), 2);  // kept until the next start
  Clock.Advance(5000);
  EXPECT_EQ(Label("Label2")->text(), "3 / 30 問目");

  // A new start: a new lead-in, the label keeps its text until the first tick.
  const std::int64_t t0 = Clock.NowMs();
  Click(Button("Button3"));
  EXPECT_EQ(Form->Trainer().Position(), -3);
  EXPECT_EQ(Label("Label2")->text(), "3 / 30 問目");
  Clock.Advance(500);
  EXPECT_EQ(Label("Label2")->text(), "そろそろ開始");
  Clock.Advance(t0 + 2000 - Clock.NowMs());
  EXPECT_EQ(Label("Label2")->text(), "1 / 30 問目");
  EXPECT_EQ(Form->Records().Count(), 0);
  Exit();
}

TEST_F(TestTabTest, ClosingDuringATestRecordsNothing) {
  Start();
  SelectMenu(0);
  StartTest();
  Click(AnswerButton(0));
  Exit();
  TRecordManager records;
  records.LoadFromFile(PathOf("records.dat").toStdString());
  EXPECT_EQ(records.Count(), 0);
}

TEST_F(TestTabTest, Peeking) {
  Start();
  SelectMenu(0);
  Click(Button("Button3"));
  Clock.Advance(500);
  Click(Button("Button12"));  // lead-in: nothing to name
  EXPECT_EQ(Label("Label3")->text(), "Label3");
  Clock.Advance(1500);
  for (int q = 0; q < 4; ++q) {
    Click(AnswerButton(0));
    Clock.Advance(0);
  }
  ASSERT_EQ(Label("Label2")->text(), "5 / 30 問目");
  const std::int32_t fifth = Form->Trainer().CorrectAnswer();
  Click(Button("Button12"));
  const QString name =
      QString::fromStdString(Utf8FromCp932(Form->Trainer().Menu()->AnswerName(fifth)));
  EXPECT_EQ(Label("Label3")->text(), name);
  // Kept while later questions are asked.
  Click(AnswerButton(0));
  Clock.Advance(0);
  Click(AnswerButton(0));
  Clock.Advance(0);
  EXPECT_EQ(Label("Label3")->text(), name);

  // Unticking the check box (outside a test) hides the peek button and its label.
  Click(Button("Button3"));
  Find<QCheckBox>("CheckBox1")->click();
  EXPECT_FALSE(Button("Button12")->isVisible());
  EXPECT_FALSE(Label("Label3")->isVisible());
}

TEST_F(TestTabTest, SelectingAMenuFollowsOnTheNextTick) {
  std::vector<std::unique_ptr<TTrainingMenu>> list;
  list.push_back(MakeDefaultMenu());
  list.push_back(Menu("second\r\nmenu", 4, 3));
  SaveMenus(std::move(list));
  Start();
  ASSERT_EQ(List("ListBox3")->count(), 2);
  EXPECT_EQ(AnswerButtons().size(), 6);  // the first menu's, without a selection

  ClickLine(List("ListBox3"), 1);
  EXPECT_EQ(AnswerButtons().size(), 6);  // not before the tick
  Clock.Advance(0);
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "second\nmenu");
  ASSERT_EQ(AnswerButtons().size(), 3);
  EXPECT_EQ(AnswerButtons()[2]->text(), "c2");
  EXPECT_EQ(Timer("Timer2")->Tag(), 1);

  // Selecting the same menu again changes nothing.
  Find<QPlainTextEdit>("Memo2")->setPlainText("untouched");
  ClickLine(List("ListBox3"), 1);
  Clock.Advance(0);
  EXPECT_EQ(Find<QPlainTextEdit>("Memo2")->toPlainText(), "untouched");
}

TEST_F(TestTabTest, StartWithoutSelectionAsksForAMenu) {
  Start();
  Clock.Advance(2000);
  Click(Button("Button3"));
  EXPECT_EQ(Status(), "練習メニューを選んでください");
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Button("Button3")->text(), "スタート");
}

TEST_F(TestTabTest, ListeningPicksAmongTheVoicingsOfAnAnswer) {
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = "voicings";
  menu->QuestionCount = 2;
  const std::int32_t low[] = {48, 52, 55};
  const std::int32_t high[] = {60, 64, 67};
  menu->AddChord(low, "C");
  menu->AddChord(high, "C");
  std::vector<std::unique_ptr<TTrainingMenu>> list;
  list.push_back(std::move(menu));
  SaveMenus(std::move(list));
  Start();
  ASSERT_EQ(AnswerButtons().size(), 1);
  std::set<std::uint8_t> lowest;
  for (int i = 0; i < 40; ++i) {
    Midi->Clear();
    Click(AnswerButton(0));
    // The last chord's releases may still go out first on a busy machine: they don't count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sounding().size() >= 16 + 3; }, 20000));
    lowest.insert(Data1Of(Sounding()[16]));
  }
  EXPECT_EQ(lowest, (std::set<std::uint8_t>{48, 60}));
}

TEST_F(TestTabTest, MenuWithoutQuestionsEndsAfterTheLeadIn) {
  std::vector<std::unique_ptr<TTrainingMenu>> list;
  list.push_back(Menu("none", 0, 2));
  SaveMenus(std::move(list));
  Start();
  SelectMenu(0);
  Click(Button("Button3"));
  Clock.Advance(1999);
  EXPECT_TRUE(Timer("Timer1")->Enabled());
  Clock.Advance(1);
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  EXPECT_TRUE(List("ListBox3")->isEnabled());
  ASSERT_EQ(Form->Records().Count(), 1);
  EXPECT_EQ(Form->Records().Items(0).ItemCount(), 0);
  EXPECT_TRUE(Reports.isEmpty());
  Clock.Advance(100);
  QTest::qWait(50);
  EXPECT_EQ(Midi->Count(), 0u);  // nothing to play
}

struct TBadMenu {
  const char* Title;
  std::int32_t Count;
  int Chords;
};

class BadMenuTest : public TestTabTest, public ::testing::WithParamInterface<TBadMenu> {};

TEST_P(BadMenuTest, CannotStartAndStaysIdle) {
  std::vector<std::unique_ptr<TTrainingMenu>> list;
  list.push_back(MakeDefaultMenu());
  list.push_back(Menu(GetParam().Title, GetParam().Count, GetParam().Chords));
  SaveMenus(std::move(list));
  Start();
  ASSERT_TRUE(Reports.isEmpty());

  // Selecting it reports once, not on every tick.
  SelectMenu(1);
  Clock.Advance(1000);
  Timer("Timer2")->Poke();
  Clock.Advance(0);
  EXPECT_EQ(Reports.size(), 1);

  Click(Button("Button3"));
  EXPECT_EQ(Reports.size(), 2);
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  EXPECT_TRUE(List("ListBox3")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isEnabled());
  EXPECT_FALSE(Timer("Timer1")->Enabled());
  Clock.Advance(3000);
  EXPECT_EQ(Reports.size(), 2);
  EXPECT_EQ(Form->Records().Count(), 0);

  // The tab still works: another menu starts normally.
  SelectMenu(0);
  StartTest();
  EXPECT_EQ(Label("Label2")->text(), "1 / 30 問目");
}

INSTANTIATE_TEST_SUITE_P(Menus, BadMenuTest,
                         ::testing::Values(TBadMenu{"no chords", 5, 0},
                                           TBadMenu{"no chords, no questions", 0, 0},
                                           TBadMenu{"negative", -1, 2}));

}  // namespace
