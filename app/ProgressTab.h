#pragma once
// The progress page "推移": for one menu of the history, the accuracy of every test over time
// with a moving average, the accuracy of each answer per day, and a table per day; and the
// history as a CSV file.
//
// The page builds its controls when it is first shown, so that a start that never shows it
// never pays for it. It borrows the history. It works its figures out only while it is shown: a
// change of the history while the page is hidden (every finished test) only marks it stale.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "TrainingCore.h"

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableView;
class TDayTableModel;
class TProgressCharts;

class TProgressTab : public QWidget {
  Q_OBJECT

 public:
  using TReporter = std::function<void(const QString&)>;

  // reporter shows a failure of the page's own handlers (a CSV file that cannot be written).
  explicit TProgressTab(TReporter reporter, QWidget* parent = nullptr);
  ~TProgressTab() override;
  // Makes a page "推移" (object name "TabSheet7") and puts it into pages at index.
  static TProgressTab* InsertInto(QTabWidget* pages, int index, TReporter reporter);

  // The history has changed, or is given for the first time. records must outlive the page, or
  // be given again before the page is next shown.
  void HistoryChanged(const TRecordManager& records);

  // The text shown for the point of the per-test chart at index (date, time and "n / m 正解"),
  // and the text last shown by hovering (over either chart).
  QString PointText(int index) const;
  // The text shown for the point of the per-answer chart of answer on FProgress.Days[day]: the
  // answer's name, the date and "n / m 正解 (p%)".
  QString AnswerPointText(std::size_t answer, std::size_t day) const;
  QString HoverText() const { return FHoverText; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <typename F>
  void Guard(F&& fn) noexcept;
  void BuildControls();
  // Loads the charts' plug-in and puts its charts in their places; when it cannot, a note
  // saying why stands in the per-test chart's place and the page works without charts.
  void LoadCharts();
  void Refresh();
  void ShowMenu(int row);
  void ShowPoints();
  void ShowAnswers();
  void ShowDays();
  // Fills the answer chooser for the menu shown: the weakest answers drawn, or the answers drawn
  // before when the same menu is shown again.
  void FillAnswerList(std::int32_t menuKey);
  void AnswerChecked(QListWidgetItem* item);
  // Marks the drawn answers' colours in the chooser and lets no more be ticked than colours.
  void MarkAnswerList();
  // Shows the text of the per-test point nearest to pos (viewport coordinates) as a tool tip.
  void HoverAt(const QPoint& pos);
  // The same for the per-answer chart's points.
  void HoverAnswerAt(const QPoint& pos);
  void ApplyFonts();
  void CsvButtonClick();
  qint64 MsOf(TDateTime time);

  TReporter FReporter;
  const TRecordManager* FRecords = nullptr;
  bool FStale = true;
  std::vector<TProgressMenu> FGroups;
  std::int32_t FChosenEntry = -1;  // the newest entry of the chosen menu, kept over refreshes
  TProgress FProgress;
  std::vector<std::pair<std::int32_t, qint64>> FMidnights;  // day -> local midnight in ms
  QString FHoverText;
  // Per answer of the menu shown: the palette colour of its line, or -1 when it is not drawn.
  // A line keeps its colour while it is drawn; a newly ticked answer takes the first free one.
  std::vector<int> FColourOf;
  std::int32_t FAnswersMenu = -1;  // the oldest entry of the menu FColourOf belongs to
  struct TAnswerLine {
    std::size_t Answer = 0;
    std::vector<std::size_t> Days;  // FProgress.Days index of each point
  };
  std::vector<TAnswerLine> FAnswerLines;

  // Built when the page is first shown (BuildControls).
  QListWidget* MenuList = nullptr;         // the distinct menus of the history, newest first
  QPushButton* CsvButton = nullptr;        // "CSVで保存": writes the history as a CSV file
  QCheckBox* ChosenMenuOnlyBox = nullptr;  // writes only the chosen menu's tests when ticked
  QWidget* TestsPlace = nullptr;           // holds TestChart, accuracy per test over time
  QWidget* AnswersPlace = nullptr;         // holds AnswerChart, accuracy per answer per day
  QListWidget* AnswerList = nullptr;       // chooses the answers AnswerChart draws, by their ticks
  QTableView* DayTable = nullptr;          // per day: tests, questions, accuracy
  TDayTableModel* FDays = nullptr;         // DayTable's rows
  bool FChartsTried = false;
  // The charts (TestChart and AnswerChart) from the plug-in; their views belong to the places.
  std::unique_ptr<TProgressCharts> FCharts;
};
