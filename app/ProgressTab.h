#pragma once
// The progress page "推移": for one menu of the history, the accuracy of every test over time
// with a moving average, the accuracy of each answer per day, and a table per day; and the
// history as a CSV file.
//
// The page borrows the history. It works its figures out only while it is shown: a change of
// the history while the page is hidden (every finished test) only marks it stale.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "uTrainer.h"

class QChart;
class QChartView;
class QCheckBox;
class QDateTimeAxis;
class QLineSeries;
class QListWidget;
class QPushButton;
class QScatterSeries;
class QTabWidget;
class QTableWidget;
class QValueAxis;

class TProgressTab : public QWidget {
  Q_OBJECT

 public:
  using TReporter = std::function<void(const QString&)>;

  // reporter shows a failure of the page's own handlers (a CSV file that cannot be written).
  explicit TProgressTab(TReporter reporter, QWidget* parent = nullptr);
  // Makes a page "推移" (object name "TabSheet7") and puts it into pages at index.
  static TProgressTab* InsertInto(QTabWidget* pages, int index, TReporter reporter);

  // The history has changed, or is given for the first time. records must outlive the page, or
  // be given again before the page is next shown.
  void HistoryChanged(const TRecordManager& records);

  // The text shown for the point of the per-test chart at index (date, time and "n / m 正解"),
  // and the text last shown by hovering.
  QString PointText(int index) const;
  QString HoverText() const { return FHoverText; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  template <typename F>
  void Guard(F&& fn) noexcept;
  void Refresh();
  void ShowMenu(int row);
  void ShowPoints();
  void ShowAnswers();
  void ShowDays();
  // Shows the text of the per-test point nearest to pos (viewport coordinates) as a tool tip.
  void HoverAt(const QPoint& pos);
  void ApplyFonts();
  void Button13Click();
  qint64 MsOf(TDateTime time);

  TReporter FReporter;
  const TRecordManager* FRecords = nullptr;
  bool FStale = true;
  std::vector<TProgressMenu> FGroups;
  std::int32_t FChosenEntry = -1;  // the newest entry of the chosen menu, kept over refreshes
  TProgress FProgress;
  std::vector<std::pair<std::int32_t, qint64>> FMidnights;  // day -> local midnight in ms
  QString FHoverText;

  QListWidget* ListBox5 = nullptr;      // the distinct menus of the history, newest first
  QPushButton* Button13 = nullptr;      // "CSVで保存": writes the history as a CSV file
  QCheckBox* CheckBox2 = nullptr;       // writes only the chosen menu's tests when ticked
  QChartView* ChartView1 = nullptr;     // accuracy per test over time
  QChartView* ChartView2 = nullptr;     // accuracy per answer per day
  QTableWidget* StringGrid2 = nullptr;  // per day: tests, questions, accuracy
  QScatterSeries* FPoints = nullptr;
  QLineSeries* FAverage = nullptr;
  QDateTimeAxis* FTimeAxis1 = nullptr;
  QDateTimeAxis* FTimeAxis2 = nullptr;
  QValueAxis* FPercentAxis1 = nullptr;
  QValueAxis* FPercentAxis2 = nullptr;
};
