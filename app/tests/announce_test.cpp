// What the window tells screen readers on its own during a test and from the status line: each
// message is a notification object shown with its text in a label, sent as ObjectShow (what
// Orca speaks wherever the focus is), and the keyboard focus stays where the learner left it.

#include <QAccessible>
#include <QApplication>
#include <QPointer>

#include "Announcer.h"
#include "FormFixture.h"
#include "ScreenReaderEvents.h"

namespace {

// What a screen reader is told while the listener is installed.
struct TTold {
  QStringList Notifications;  // the text of each notification shown, in order
  QList<QAccessible::Id> Ids;
  int FocusEvents = 0;
  QStringList Faults;  // notifications not built as a screen reader reads them
};
TTold* gTold = nullptr;

void Listen(QAccessibleEvent* event) {
  if (!gTold) return;
  if (event->type() == QAccessible::Focus) ++gTold->FocusEvents;
  if (event->type() != QAccessible::ObjectShow) return;
  QAccessibleInterface* shown = event->accessibleInterface();
  if (!shown || shown->role() != QAccessible::Notification) return;
  // Orca speaks the role, the name, then the labels inside; the name stays empty so the text is
  // said once, and the label is what its list of notifications and a braille display show.
  QAccessibleInterface* label = shown->childCount() == 1 ? shown->child(0) : nullptr;
  if (!label || label->role() != QAccessible::StaticText || label->parent() != shown)
    gTold->Faults << "no label inside";
  if (!shown->text(QAccessible::Name).isEmpty()) gTold->Faults << "a name of its own";
  if (shown->state().focusable || shown->state().invisible) gTold->Faults << "focusable or hidden";
  if (!shown->parent() || shown->parent()->object() == nullptr ||
      !shown->parent()->object()->isWidgetType())
    gTold->Faults << "not inside the window";
  gTold->Notifications << (label ? label->text(QAccessible::Name) : QString());
  gTold->Ids << QAccessible::uniqueId(shown);
}

class AnnounceTest : public TFormFixture {
 protected:
  TTold Told;

  void SetUp() override {
    gTold = &Told;
    FPrevious = InstallScreenReaderListener(Listen);
  }
  void TearDown() override {
    InstallScreenReaderListener(FPrevious);
    gTold = nullptr;
    TFormFixture::TearDown();
  }

  // A library of one menu of count questions over the answers A and B.
  void SaveMenu(std::int32_t count) {
    TMenuManager menus;
    auto menu = std::make_unique<TTrainingMenu>();
    menu->Title = "three";
    menu->QuestionCount = count;
    const std::int32_t a[] = {60, 64, 67}, b[] = {62, 65, 69};
    menu->AddChord(a, "A");
    menu->AddChord(b, "B");
    menus.Add(std::move(menu));
    menus.SaveToFile(PathOf("menus.dat").toStdString());
  }

  // Selects the menu and presses "スタート" by keyboard.
  void StartTest() {
    List("ListBox3")->setCurrentRow(0);
    Clock.Advance(0);
    Told = {};
    QTest::keyClick(Button("Button3"), Qt::Key_Space);
    ASSERT_EQ(Button("Button3")->text(), "中止");
  }

  // Presses Space on the answer button of answer, as a learner working by keyboard.
  void AnswerByKey(int answer) {
    QPushButton* button = AnswerButtons().at(answer);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
  }

 private:
  TScreenReaderListener FPrevious = nullptr;
};

TEST_F(AnnounceTest, ATestTellsItsStepsAndItsEndWithTheResult) {
  SaveMenu(3);
  Start();  // no config.ini: no device is opened
  StartTest();
  EXPECT_EQ(Told.Notifications, QStringList{"デバイスが開いていないため、音は鳴りません"});
  Clock.Advance(2000);  // the lead-in says its text once, then the first question comes
  EXPECT_EQ(Told.Notifications.mid(1), (QStringList{"そろそろ開始", "1 / 3 問目"}));

  // Right, wrong, right; the focus stays on the button pressed while the window speaks.
  const bool right[] = {true, false, true};
  for (int q = 0; q < 3; ++q) {
    SCOPED_TRACE(q);
    const std::int32_t correct = Form->Trainer().CorrectAnswer();
    const int answer = right[q] ? correct : 1 - correct;
    AnswerByKey(answer);
    Clock.Advance(0);
    EXPECT_EQ(Form->focusWidget(), AnswerButtons().at(answer));
  }
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  EXPECT_EQ(Told.Notifications,
            (QStringList{"デバイスが開いていないため、音は鳴りません", "そろそろ開始", "1 / 3 問目",
                         "2 / 3 問目", "3 / 3 問目", "テスト終了。正解 2 / 3 問（67%）"}));
  EXPECT_EQ(Told.FocusEvents, 0) << "an announcement moved the focus";
  EXPECT_TRUE(Told.Faults.isEmpty()) << Told.Faults.join(", ").toStdString();
}

TEST_F(AnnounceTest, ATestWithoutQuestionsTellsOnlyThatItEnded) {
  SaveMenu(0);
  Start();
  StartTest();
  Clock.Advance(2000);
  EXPECT_EQ(Button("Button3")->text(), "スタート");
  EXPECT_EQ(Told.Notifications.mid(1), (QStringList{"そろそろ開始", "テスト終了"}));
}

TEST_F(AnnounceTest, EveryStatusMessageIsToldEachTimeItIsShown) {
  Start();
  struct TCase {
    const char* Button;
    const char* Text;
  };
  const TCase cases[] = {
      {"Button3", "練習メニューを選んでください"},             // no menu selected
      {"Button1", "デバイスを選んでください"},                 // no device selected
      {"ConfusionPracticeButton", "テストを選んでください"}};  // no test selected
  List("ListBox3")->clearSelection();
  List("ListBox1")->clearSelection();
  Clock.Advance(0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    Told = {};
    for (int press = 0; press < 2; ++press) Button(c.Button)->click();
    EXPECT_EQ(Status(), QString::fromUtf8(c.Text));
    EXPECT_EQ(Told.Notifications, QStringList(2, QString::fromUtf8(c.Text)));
    EXPECT_TRUE(Told.Faults.isEmpty()) << Told.Faults.join(", ").toStdString();
  }
}

TEST_F(AnnounceTest, OnlyTheNewestMessagesAreKept) {
  Start();
  Told = {};
  const int count = kKeptAnnouncements + 12;
  for (int i = 0; i < count; ++i) Button("Button3")->click();  // "練習メニューを選んでください"
  ASSERT_EQ(Told.Ids.size(), count);
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(QAccessible::accessibleInterface(Told.Ids[i]) != nullptr,
              i >= count - kKeptAnnouncements)
        << i;
}

TEST_F(AnnounceTest, NothingIsMadeWhileNoScreenReaderListens) {
  Start();
  InstallScreenReaderListener(nullptr);
  const int children = static_cast<int>(Form->children().size());
  Button("Button3")->click();
  EXPECT_EQ(Status(), "練習メニューを選んでください");
  EXPECT_EQ(Form->children().size(), children);
}

}  // namespace
