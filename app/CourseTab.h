#pragma once
// The course page "コース": a child's daily practice, one chord added at a time. It shows the
// stage and its chords with their colours, today's course tests against the day's goal and the
// run of days the goal was met, the stage's latest tests and whether they allow moving on, and
// how long the stage has lasted. "コースで練習" starts a test of the stage's menu on the test
// page; the parent moves on ("次の和音へ") or back; the program never moves on by itself.
//
// The course's state is kept in course.ini (CourseState.h) and written at each change. A
// damaged file is reported, kept aside and the course rebuilt from the history. The figures
// are worked out from the history only while the page is shown, and the page builds its
// controls when it is first shown.

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "TrainingCore.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TCourseTab : public QWidget {
  Q_OBJECT

 public:
  // What the page needs of the window.
  struct TLinks {
    std::string CoursePath;                          // course.ini
    std::function<const TRecordManager*()> Records;  // the history; nullptr while there is none
    // Puts the menu into the library unless it holds it already.
    std::function<void(const TTrainingMenu& menu)> AddMenu;
    // Puts the menu into the library if need be, brings the test page to the front with it
    // selected and starts a test of it.
    std::function<void(const TTrainingMenu& menu)> Practise;
    std::function<void(const QString& text)> Report;  // shows a failure
  };

  explicit TCourseTab(TLinks links, QWidget* parent = nullptr);
  // Makes a page "コース" (object name "TabSheet8") and puts it into pages at index.
  static TCourseTab* InsertInto(QTabWidget* pages, int index, TLinks links);

  // The history has changed: the figures are worked out again when next shown.
  void HistoryChanged();
  // The local clock that says what "today" is; Now unless set. Refreshes a shown page.
  void SetClock(std::function<TDateTime()> clock);
  // Asks the parent before moving on or back; a message box unless set (tests answer here).
  void SetConfirm(std::function<bool(const QString& question)> confirm);
  // The course as the page holds it, read from course.ini (or rebuilt) at first need.
  const TCourseState& State();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  template <typename F>
  void Guard(F&& fn) noexcept;
  void BuildControls();
  // Reads course.ini once the history exists; a damaged file is reported, kept aside and the
  // course rebuilt from the history and written.
  bool EnsureLoaded();
  // Writes state and, once written, takes it as the page's course.
  void Keep(const TCourseState& state);
  void Refresh();
  void ShowChords();
  void ShowTests(const TCourseStatus& status);
  void ShowMoveOn(const TCourseStatus& status);
  void PracticeButtonClick();
  void NextStageButtonClick();
  void PreviousStageButtonClick();
  void SpinBox1Change();
  void SpinBox2Change();

  TLinks FLinks;
  std::function<TDateTime()> FClock = Now;
  std::function<bool(const QString&)> FConfirm;
  TCourseState FState;
  bool FLoaded = false;
  bool FLeftAlone = false;  // course.ini could not be read: it stays as it is
  bool FStale = true;

  // Built when the page is first shown (BuildControls).
  QLabel* StageLabel = nullptr;            // the stage: "ステージ 3 / 13"
  QLabel* StageChordsLabel = nullptr;      // the stage's chords, each with its colour
  QLabel* StageDaysLabel = nullptr;        // when the stage began and how many days it has lasted
  QLabel* TodayLabel = nullptr;            // today's course tests against the day's goal
  QLabel* GoalRunLabel = nullptr;          // the run of days the goal was met
  QListWidget* StageTestList = nullptr;    // the stage's latest tests with their accuracy
  QLabel* MoveOnLabel = nullptr;           // whether the stage's tests allow moving on, and why not
  QPushButton* PracticeButton = nullptr;   // "コースで練習": a test of the stage's menu
  QPushButton* NextStageButton = nullptr;  // "次の和音へ": the next stage, once allowed
  QPushButton* PreviousStageButton = nullptr;  // "前のステージに戻る": the stage before
  QSpinBox* DailyGoalBox = nullptr;            // the day's goal, in course tests
  QSpinBox* QuestionCountBox = nullptr;        // the questions of a course test
};
