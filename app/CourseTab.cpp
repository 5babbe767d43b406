/*
 * Shows where the user stands in a staged chord course and lets them practise, change stage or
 * alter the settings. The state is read once the history is available, and from then on the click
 * handlers change a copy and pass it to Keep, which writes the course file before taking the copy
 * over. Refresh evaluates state, history and clock together and redraws the page from the result.
 * A stale flag puts off that redraw while the page is hidden, and the controls themselves are
 * built at the first showing. Errors thrown by handlers end in Guard, which passes their text to
 * the window.
 */
#include "CourseTab.h"

#include <QBoxLayout>
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "Controls.h"
#include "FileLook.h"
#include "KeepAside.h"

namespace {

// Used only in the advice text, which also says "2 週間" in words; change both together.
constexpr int kAdvisedDaysPerChord = 14;

// Works on a copy, so the family and other traits of the base font stay; the size is in pixels,
// not points.
QFont Sized(const QFont& base, int pixels, bool bold = false) {
  QFont font = base;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QString DateText(TDateTime time) {
  const TDateTimeParts p = DecodeDateTime(time);
  return QLocale::system().toString(QDate(p.Year, p.Month, p.Day), QLocale::ShortFormat);
}

// The date follows the system's short format, but the time is fixed to 24 hours without a leading
// zero, such as 9:05.
QString TimeText(TDateTime time) {
  const TDateTimeParts p = DecodeDateTime(time);
  return DateText(time) + u' ' +
         QLocale::system().toString(QTime(p.Hour, p.Minute), QStringLiteral("H:mm"));
}

QLabel* WrappingLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QSpinBox* MakeSpinBox(QWidget* parent, const char* name, int lowest, int highest,
                      const QString& accessibleName) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(lowest, highest);
  // A value typed digit by digit is taken once, when it is finished (Return or leaving the box).
  box->setKeyboardTracking(false);
  box->setAccessibleName(accessibleName);
  // The edit box inside is what takes the keys; a screen reader names it too.
  if (auto* edit = box->findChild<QLineEdit*>()) edit->setAccessibleName(accessibleName);
  return box;
}

}  // namespace

// Defined in this source file, so only code here can use the template. An exception skips the rest
// of fn, which is why handlers save before they show or pass on anything new.
template <typename F>
void TCourseTab::Guard(F&& fn) noexcept {
  ReportFailures(fn, [this](const QString& text) {
    if (FLinks.Report) FLinks.Report(text);
  });
}

TCourseTab::TCourseTab(TLinks links, QWidget* parent) : QWidget(parent), FLinks(std::move(links)) {
  setObjectName(QStringLiteral("TabSheet8"));
  // The default question; SetConfirm can put another in its place. Closing the box without
  // choosing counts as a no.
  FConfirm = [this](const QString& question) {
    return QMessageBox::question(this, QStringLiteral("Tonfalo"), question) == QMessageBox::Yes;
  };
  // A damaged course file is told at start-up, once the window has read the history.
  QMetaObject::invokeMethod(
      this, [this] { Guard([&] { EnsureLoaded(); }); }, Qt::QueuedConnection);
}

// Runs once, from the first showEvent. The labels stay empty and the boxes at their initial values
// here; Refresh fills them.
void TCourseTab::BuildControls() {
  StageLabel = WrappingLabel(this, "StageLabel");
  StageLabel->setFont(Sized(font(), 26, true));
  StageChordsLabel = new QLabel(this);
  StageChordsLabel->setObjectName(QStringLiteral("StageChordsLabel"));
  // The one label here set to rich text, because ShowChords writes an HTML table into it.
  StageChordsLabel->setTextFormat(Qt::RichText);
  StageChordsLabel->setFont(Sized(font(), 15));
  StageDaysLabel = WrappingLabel(this, "StageDaysLabel");
  PracticeButton = MakeButton(this, "PracticeButton", QStringLiteral("コースで練習"));
  PracticeButton->setFont(Sized(font(), 26));
  PracticeButton->setMinimumHeight(57);

  TodayLabel = WrappingLabel(this, "TodayLabel");
  TodayLabel->setFont(Sized(font(), 20, true));
  GoalRunLabel = WrappingLabel(this, "GoalRunLabel");
  GoalRunLabel->setFont(Sized(font(), 15));
  auto* testsLabel = new QLabel(QStringLiteral("このステージの最近のテスト"), this);
  StageTestList = new QListWidget(this);
  StageTestList->setObjectName(QStringLiteral("StageTestList"));
  StageTestList->setAccessibleName(QStringLiteral("このステージの最近のテスト"));
  StageTestList->setSelectionMode(QAbstractItemView::NoSelection);
  StageTestList->setMaximumHeight(120);
  testsLabel->setBuddy(StageTestList);
  MoveOnLabel = WrappingLabel(this, "MoveOnLabel");
  NextStageButton = MakeButton(this, "NextStageButton", QStringLiteral("次の和音へ"));
  PreviousStageButton =
      MakeButton(this, "PreviousStageButton", QStringLiteral("前のステージに戻る"));

  DailyGoalBox =
      MakeSpinBox(this, "DailyGoalBox", 1, kCourseMostGoal, QStringLiteral("1日の目標（回）"));
  QuestionCountBox =
      MakeSpinBox(this, "QuestionCountBox", 1, kCourseMostQuestions, QStringLiteral("1回の問題数"));
  auto* settings = new QGroupBox(QStringLiteral("コースの設定"), this);
  auto* form = new QFormLayout(settings);
  form->addRow(QStringLiteral("1日の目標（回）"), DailyGoalBox);
  form->addRow(QStringLiteral("1回の問題数"), QuestionCountBox);

  auto* stage = new QVBoxLayout;
  stage->addWidget(StageLabel);
  stage->addWidget(StageChordsLabel);
  stage->addWidget(StageDaysLabel);
  stage->addSpacing(12);
  stage->addWidget(PracticeButton);
  stage->addStretch(1);

  auto* moving = new QHBoxLayout;
  moving->addWidget(NextStageButton);
  moving->addWidget(PreviousStageButton);
  moving->addStretch(1);
  auto* daily = new QVBoxLayout;
  daily->addWidget(TodayLabel);
  daily->addWidget(GoalRunLabel);
  daily->addSpacing(12);
  daily->addWidget(testsLabel);
  daily->addWidget(StageTestList);
  daily->addWidget(MoveOnLabel);
  daily->addLayout(moving);
  daily->addSpacing(12);
  daily->addWidget(settings);
  daily->addStretch(1);

  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(16, 16, 16, 16);
  page->setSpacing(24);
  page->addLayout(stage, 1);
  page->addLayout(daily, 1);

  // Each handler runs inside Guard, as an exception must not pass through Qt's signal delivery.
  connect(PracticeButton, &QPushButton::clicked, this,
          [this] { Guard([&] { PracticeButtonClick(); }); });
  connect(NextStageButton, &QPushButton::clicked, this,
          [this] { Guard([&] { NextStageButtonClick(); }); });
  connect(PreviousStageButton, &QPushButton::clicked, this,
          [this] { Guard([&] { PreviousStageButtonClick(); }); });
  connect(DailyGoalBox, &QSpinBox::valueChanged, this,
          [this] { Guard([&] { SpinBox1Change(); }); });
  connect(QuestionCountBox, &QSpinBox::valueChanged, this,
          [this] { Guard([&] { SpinBox2Change(); }); });
  // The page is already being shown.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
}

// The tab widget becomes the page's parent and owns it; the returned pointer is for use only, not
// for deletion.
TCourseTab* TCourseTab::InsertInto(QTabWidget* pages, int index, TLinks links) {
  auto* page = new TCourseTab(std::move(links));
  pages->insertTab(index, page, QStringLiteral("コース"));
  return page;
}

// While the page is hidden only the flag is set, and showEvent redraws later; many history changes
// in a row then cost a single redraw.
void TCourseTab::HistoryChanged() {
  FStale = true;
  if (isVisible()) Guard([&] { Refresh(); });
}

void TCourseTab::SetClock(std::function<TDateTime()> clock) {
  FClock = std::move(clock);
  FStale = true;
  if (isVisible()) Guard([&] { Refresh(); });
}

void TCourseTab::SetConfirm(std::function<bool(const QString&)> confirm) {
  FConfirm = std::move(confirm);
}

// Loads the state if that has not happened yet. A failure is reported rather than thrown, and as
// long as there is no history the caller gets the state as it was constructed. The reference shows
// later changes too.
const TCourseState& TCourseTab::State() {
  Guard([&] { EnsureLoaded(); });
  return FState;
}

// The controls must exist before Refresh, which writes to them without checking; StageLabel, the
// first one made, tells whether they do.
void TCourseTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!StageLabel) BuildControls();
  if (FStale) Guard([&] { Refresh(); });
}

// Reads the course file at most once and returns false only while the history is not there yet, so
// a later call tries again. A missing file leaves the initial state. An unreadable or damaged one
// is replaced by a state rebuilt from the history, which is why the records are needed before the
// file is looked at.
bool TCourseTab::EnsureLoaded() {
  if (FLoaded) return true;
  const TRecordManager* records = FLinks.Records ? FLinks.Records() : nullptr;
  if (records == nullptr) return false;
  // Set before any reading, so a failure is told once: after the throw below for a missing
  // permission, the next call returns true and goes on with the rebuilt state.
  FLoaded = true;
  const std::string& path = FLinks.CoursePath;
  const TFileLook look = LookAtFile(path);
  if (look.State == TFileState::Missing) return true;
  if (look.State == TFileState::NoPermission) {
    // From here on Keep changes the state in memory only and the file stays untouched.
    FLeftAlone = true;
    FState = RebuildCourse(*records);
    throw EFileError(FileErrorText(path, "読め", look.Reason) +
                     "\n読む許可がないため、このファイルはそのまま残し、この回のコースは履歴から"
                     "組み立て直します（変更は保存されません）。");
  }
  std::string problem;
  try {
    // Thrown to reach the handler below, so a file that cannot be used takes the same path as one
    // whose content fails to load.
    if (look.State == TFileState::Unusable)
      throw EFileError(FileErrorText(path, "読め", look.Reason));
    if (auto loaded = LoadCourseFile(path)) FState = *loaded;
    return true;
  } catch (const std::exception& e) {
    problem = e.what();
  }
  // Damaged: what it held stays aside, and the history tells where the course stands.
  const std::string kept = KeepAside(path);
  FState = RebuildCourse(*records);
  // Written at once, so the next start finds a valid file instead of rebuilding again.
  SaveCourseFile(path, FState);
  FLinks.Report(QString::fromStdString(problem) +
                QStringLiteral("\n壊れたファイルを %1 として残し、コースを履歴から組み立て直し"
                               "ました（ステージ %2）。")
                    .arg(QString::fromStdString(kept))
                    .arg(FState.Stage));
  return true;
}

// Saves first and takes the state over only afterwards: if the save throws, FState still matches
// what was last kept, and the caller's remaining steps are skipped.
void TCourseTab::Keep(const TCourseState& state) {
  if (FLeftAlone) {
    FState = state;
    return;
  }
  SaveCourseFile(FLinks.CoursePath, state);
  FState = state;
}

// Redraws everything from one evaluation, so the counts, the test list and the buttons agree with
// each other. Without a history it returns early and leaves the page stale, to be tried again at
// the next showing or change.
void TCourseTab::Refresh() {
  if (!EnsureLoaded()) return;
  FStale = false;
  const TRecordManager& records = *FLinks.Records();
  const TDateTime now = FClock();
  const TCourseStatus status = EvaluateCourse(FState, records, now);

  // The chord count is the number in the stage's menu title ("コース 3").
  StageLabel->setText(
      FState.Begun() ? QStringLiteral("ステージ %1 / %2（和音 %3 つ）")
                           .arg(FState.Stage)
                           .arg(kCourseStages)
                           .arg(StageChordCount(FState.Stage))
                     : QStringLiteral("ステージ 1 / %1（まだ始めていません）").arg(kCourseStages));
  ShowChords();
  if (FState.Begun()) {
    StageDaysLabel->setText(QStringLiteral("このステージを始めた日: %1（%2 日目）\n"
                                           "1つの和音に 2 週間（%3 日）ほどかけるのが目安です。")
                                .arg(DateText(FState.StageBegan()))
                                .arg(status.StageDay)
                                .arg(kAdvisedDaysPerChord));
  } else {
    StageDaysLabel->setText(QStringLiteral("「コースで練習」を押すとコースが始まります。"));
  }
  TodayLabel->setText(QStringLiteral("きょうのテスト: %1 / %2 回%3")
                          .arg(status.Today)
                          .arg(FState.DailyGoal)
                          .arg(status.TodayMet ? QStringLiteral("（達成）") : QString()));
  GoalRunLabel->setText(QStringLiteral("目標を続けて達成した日数: %1 日").arg(status.Run));
  ShowTests(status);
  ShowMoveOn(status);
  // Stage 1 has nothing before it, and a course not begun has no stage to leave.
  PreviousStageButton->setEnabled(FState.Begun() && FState.Stage > 1);
  {
    // Without the blockers setValue would emit valueChanged, and the change handlers would save
    // the state and call Refresh again from within this one.
    const QSignalBlocker quiet1(DailyGoalBox);
    const QSignalBlocker quiet2(QuestionCountBox);
    DailyGoalBox->setValue(FState.DailyGoal);
    QuestionCountBox->setValue(FState.Questions);
  }
}

void TCourseTab::ShowChords() {
  QString rows;
  const std::vector<TCourseChord>& chords = CourseChords();
  for (std::int32_t c = 0; c < StageChordCount(FState.Stage); ++c) {
    const TCourseChord& chord = chords[static_cast<std::size_t>(c)];
    const QColor colour(chord.Red, chord.Green, chord.Blue);
    // The newest chord of stage n has index n: at stage 3 it is the fourth row, c = 3. Stage 1
    // marks none, as its chords all arrive together. NextStageButtonClick relies on the same
    // numbering.
    const bool newest = FState.Begun() && FState.Stage > 1 && c == FState.Stage;
    // The four texts go into one arg call, which replaces them in a single pass, so a percent sign
    // in a name is not taken for a placeholder.
    rows += QStringLiteral(
                "<tr><td width=\"40\" bgcolor=\"%1\" style=\"border: 1px solid #404040\">"
                "&nbsp;</td><td>&nbsp;%2（%3）%4</td></tr>")
                .arg(colour.name(), FromCp932(chord.Name), FromCp932(chord.ColourName),
                     newest ? QStringLiteral("　← 新しい和音") : QString());
  }
  StageChordsLabel->setText(QStringLiteral("<table cellspacing=\"4\">") + rows +
                            QStringLiteral("</table>"));
}

void TCourseTab::ShowTests(const TCourseStatus& status) {
  StageTestList->clear();
  // The newest on top.
  for (auto it = status.Recent.rbegin(); it != status.Recent.rend(); ++it) {
    // Percent may give no value; a dash then stands in its place.
    const std::optional<double> percent = Percent(it->Correct, it->Asked);
    StageTestList->addItem(
        QStringLiteral("%1　%2 / %3 問（%4%）")
            .arg(TimeText(it->Time))
            .arg(it->Correct)
            .arg(it->Asked)
            .arg(percent ? QLocale::system().toString(*percent, 'f', 0) : QStringLiteral("-")));
  }
  if (status.Recent.empty()) StageTestList->addItem(QStringLiteral("まだありません"));
}

void TCourseTab::ShowMoveOn(const TCourseStatus& status) {
  // Counts within the recent tests only, not the whole stage; the number appears in the
  // NotAllPerfect text.
  const auto perfect = std::count_if(status.Recent.begin(), status.Recent.end(),
                                     [](const TCourseTest& t) { return t.Perfect(); });
  // Stays empty for a course not begun, which clears whatever the label said before.
  QString text;
  switch (status.MoveOn) {
    case TMoveOn::NotBegun:
      break;
    case TMoveOn::LastStage:
      text = QStringLiteral("最後のステージです。コースの和音がすべてそろいました。");
      break;
    case TMoveOn::TooFewTests:
      text =
          QStringLiteral("次の和音へ進むには、このステージのテストが %1 回必要です（いま %2 回）。")
              .arg(kMoveOnTests)
              .arg(status.StageTests);
      break;
    case TMoveOn::NotAllPerfect:
      text = QStringLiteral(
                 "次の和音へ進むには、直近 %1 回のテストがすべて 100% であることが必要です"
                 "（いま %2 回が 100%）。")
                 .arg(kMoveOnTests)
                 .arg(perfect);
      break;
    case TMoveOn::OneDay:
      text = QStringLiteral(
                 "直近 %1 回のテストはすべて 100% です。%2 日以上にわたって続けば、"
                 "次の和音へ進めます。")
                 .arg(kMoveOnTests)
                 .arg(kMoveOnDays);
      break;
    case TMoveOn::Ready:
      text = QStringLiteral(
                 "直近 %1 回のテストがすべて 100% で、%2 日以上にわたっています。"
                 "次の和音へ進めます。")
                 .arg(kMoveOnTests)
                 .arg(kMoveOnDays);
      break;
  }
  MoveOnLabel->setText(text);
  NextStageButton->setEnabled(status.MoveOn == TMoveOn::Ready);
}

// The first press also begins the course. If that cannot be saved, the exception leaves before the
// practice starts and the course stays not begun.
void TCourseTab::PracticeButtonClick() {
  if (!EnsureLoaded()) return;
  if (!FState.Begun()) {
    TCourseState begun = FState;
    BeginCourse(begun, FClock());
    Keep(begun);
  }
  const auto menu = MakeCourseMenu(FState.Stage, FState.Questions);
  // Marks the page for a redraw at its next showing, since the practice is about to add to what it
  // displays.
  FStale = true;
  FLinks.Practise(*menu);
}

void TCourseTab::NextStageButtonClick() {
  if (!EnsureLoaded()) return;
  const TDateTime now = FClock();
  // Asked again at the press: the history may have changed since the page was drawn.
  if (EvaluateCourse(FState, *FLinks.Records(), now).MoveOn != TMoveOn::Ready) {
    Refresh();
    return;
  }
  // The chord that joins next has index Stage + 1: from stage 3 that is index 4, which stage 4
  // then marks as new. The Ready check above also keeps the index within the list, because the
  // last stage has a status of its own.
  const TCourseChord& next = CourseChords()[static_cast<std::size_t>(FState.Stage + 1)];
  if (!FConfirm(QStringLiteral("次の和音「%1」（%2）へ進みますか?")
                    .arg(FromCp932(next.Name), FromCp932(next.ColourName))))
    return;
  TCourseState moved = FState;
  MoveOn(moved, now);
  Keep(moved);
  // Keep has already put the new stage into FState, so this menu is the one for the stage just
  // entered.
  FLinks.AddMenu(*MakeCourseMenu(FState.Stage, FState.Questions));
  Refresh();
}

// Goes back one stage after asking. Both %1 in the question are filled by the single arg call, so
// the same stage number appears twice. GoBack gets the current time because the stage's days count
// afresh from now.
void TCourseTab::PreviousStageButtonClick() {
  if (!EnsureLoaded() || FState.Stage <= 1) return;
  if (!FConfirm(QStringLiteral("ステージ %1 に戻りますか? ステージ %1 はきょうから数え直します。")
                    .arg(FState.Stage - 1)))
    return;
  TCourseState back = FState;
  GoBack(back, FClock());
  Keep(back);
  FLinks.AddMenu(*MakeCourseMenu(FState.Stage, FState.Questions));
  Refresh();
}

// Reached when the user changes the box, not when Refresh sets it. The refresh afterwards brings
// the goal counts in line with the new value.
void TCourseTab::SpinBox1Change() {
  if (!EnsureLoaded()) return;
  TCourseState changed = FState;
  changed.DailyGoal = DailyGoalBox->value();
  Keep(changed);
  Refresh();
}

void TCourseTab::SpinBox2Change() {
  if (!EnsureLoaded()) return;
  TCourseState changed = FState;
  changed.Questions = QuestionCountBox->value();
  Keep(changed);
  // The question count is part of the stage's menu, so a running course offers the menu again with
  // the new count; before the course begins there is none to update.
  if (FState.Begun()) FLinks.AddMenu(*MakeCourseMenu(FState.Stage, FState.Questions));
  Refresh();
}
