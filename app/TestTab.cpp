// Test tab: the menu choice, the answer buttons, a test's timeline, the chord player and peeking.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "Announcer.h"
#include "AnswerButtons.h"
#include "Controls.h"
#include "FlowLayout.h"
#include "MainWindow.h"
#include "PageControl.h"
#include "TestEndText.h"

namespace {
constexpr int kLeadInIntervalMs = 500;
constexpr int kAnswerIntervalMs = 1;
constexpr std::int32_t kWaitingForAnswer = 1;
constexpr std::int32_t kNextStep = 0;
constexpr std::uint8_t kTopVelocity = 127;
constexpr std::int32_t kReleaseDelayMs = 300;

// Shows the test's step in the counter label and, when it changed, tells screen readers: the
// learner's focus stays on the answer buttons, where no label is read.
void ShowStep(QLabel& label, QWidget& window, const QString& text) {
  if (label.text() == text) return;
  label.setText(text);
  Announce(window, text);
}
}  // namespace

void TForm1::PlayChord(const TChord& notes) {
  if (notes.empty()) return;
  const std::int32_t top = *std::max_element(notes.begin(), notes.end());
  FDevice->ResetAllChannels();
  TMidiChannel& channel = FDevice->Channel(0);
  for (const std::int32_t note : notes) {
    const auto velocity =
        note == top ? kTopVelocity : static_cast<std::uint8_t>(ScrollBar1->value());
    channel.PlayNote(static_cast<std::uint8_t>(note), velocity);
    channel.NoteOff(kReleaseDelayMs, static_cast<std::uint8_t>(note));
  }
}

void TForm1::BuildAnswerButtons() {
  const QList<QPushButton*> old =
      FlowPanel1->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  for (auto it = old.rbegin(); it != old.rend(); ++it) delete *it;
  FlowPanel1->SetCaption(QString());

  const TTrainingMenu* menu = FTrainer->Menu();
  if (!menu) return;
  QStringList names;
  QList<std::optional<TAnswerFlag>> flags;
  const bool childButtons = ChildButtonsBox->isChecked();
  const std::int32_t count = menu->AnswerCount();
  for (std::int32_t a = 0; a < count; ++a) {
    const std::string name = menu->AnswerName(a);
    names.append(FromCp932(name));
    // For children, the course's chords become flags of their colours.
    const TCourseChord* chord = childButtons ? CourseChordNamed(name) : nullptr;
    if (chord)
      flags.append(
          TAnswerFlag{QColor(chord->Red, chord->Green, chord->Blue), FromCp932(chord->ColourName)});
    else
      flags.append(std::nullopt);
  }
  AddAnswerButtons(
      *FlowPanel1, names,
      [this](QPushButton* button) { Guard([&] { AnswerButtonClick(button); }); }, flags);
  OrderTabStops();
}

void TForm1::CheckBox3Click() {
  // At start-up the trainer's first menu builds the buttons once it is chosen.
  if (FStarted) BuildAnswerButtons();
}

void TForm1::CheckMenuCanRun(const TTrainingMenu& menu) const {
  // A menu that cannot give a test is refused before anything changes.
  if (menu.QuestionCount < 0)
    throw ERangeError("このメニューの問題数 (" + std::to_string(menu.QuestionCount) +
                      ") ではテストができません");
  if (menu.ChordCount() == 0) throw ERangeError("このメニューには和音がありません");
}

void TForm1::Timer2Timer() {
  const int index = SelectedIndex(ListBox3);
  if (index == Timer2->Tag()) return;
  Timer2->SetTag(index);
  if (index < 0) return;
  const TTrainingMenu& menu = FMenus->Items(index);
  Memo2->setPlainText(MemoText(menu.Title));
  CheckMenuCanRun(menu);
  FTrainer->Start(menu);
  BuildAnswerButtons();
}

void TForm1::StopTest() {
  Timer1->SetEnabled(false);
  PageControl1->LockChanged();  // the other pages are within reach again
  Button3->setText(QStringLiteral("スタート"));
  ListBox3->setEnabled(true);
  CheckBox1->setEnabled(true);
}

void TForm1::Button3Click() {
  if (Timer1->Enabled()) {
    StopTest();
    return;
  }
  const int index = SelectedIndex(ListBox3);
  if (index < 0) {
    QApplication::beep();
    ShowStatus(QStringLiteral("練習メニューを選んでください"));
    return;
  }
  const TTrainingMenu& menu = FMenus->Items(index);
  CheckMenuCanRun(menu);
  try {
    Button3->setText(QStringLiteral("中止"));
    ListBox3->setEnabled(false);
    CheckBox1->setEnabled(false);
    FTrainer->Start(menu);
    BuildAnswerButtons();
    Timer1->SetTag(kNextStep);
    Memo2->setPlainText(MemoText(FTrainer->Menu()->Title));
    Timer1->SetInterval(kLeadInIntervalMs);
    Timer1->SetEnabled(true);
    PageControl1->LockChanged();  // the other pages are out of reach until the test ends
    // The test runs all the same; the learner should know why it is silent.
    if (!FOpenRunning && !FDevice->IsOpen())
      ShowStatus(QStringLiteral("デバイスが開いていないため、音は鳴りません"));
    else if (!FOpenRunning && !FShownLoss.empty())  // open, but its port is gone
      ShowStatus(QStringLiteral("%1とつながっていないため、音は鳴りません").arg(FOpenName));
  } catch (...) {
    StopTest();  // never left half-started
    throw;
  }
}

void TForm1::FinishTest() {
  Button3Click();  // stops the test
  FRecords->Add(FTrainer->Record());
  KeepInJournal();
  SaveRecordsInBackground();
  Announce(*this, TestEndText(FTrainer->Record()));
}

void TForm1::Timer1Timer() {
  if (Timer1->Tag() == kWaitingForAnswer) return;
  PlayChord(FTrainer->CurrentNotes());
  const std::int32_t position = FTrainer->Position();
  if (position < 0) {
    ShowStep(*Label2, *this, QStringLiteral("そろそろ開始"));
    FTrainer->Advance(0);
    return;
  }
  if (position >= FTrainer->Record().ItemCount()) {
    // A test without questions ends after its lead-in like a finished one.
    Label2->clear();
    FinishTest();
    return;
  }
  Timer1->SetInterval(kAnswerIntervalMs);
  Timer1->SetTag(kWaitingForAnswer);
  ShowStep(
      *Label2, *this,
      QStringLiteral("%1 / %2 問目").arg(position + 1).arg(FTrainer->Record().QuestionCount()));
}

void TForm1::AnswerButtonClick(QObject* sender) {
  const std::int32_t answer = AnswerIndexOf(sender);
  if (Timer1->Enabled()) {
    if (FTrainer->Position() < 0 || Timer1->Tag() != kWaitingForAnswer) return;
    if (FTrainer->Advance(answer)) FinishTest();
    Timer1->SetTag(kNextStep);
    return;
  }
  const TTrainingMenu* menu = FTrainer->Menu();
  if (!menu) return;
  const std::int32_t r = RandomInt(16777215);
  PlayChord(menu->PickChordOfAnswer(answer, r));
}

void TForm1::Button12Click() {
  const std::int32_t answer = FTrainer->CorrectAnswer();
  if (answer < 0) return;
  Label3->setText(FromCp932(FTrainer->Menu()->AnswerName(answer)));
}
