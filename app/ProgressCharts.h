#pragma once
// The two charts of the progress page, drawn with Qt Charts. They live in the plug-in
// tonfalo-charts.so (app/charts/), which the page loads when it is first shown, so a start
// never loads Qt Charts. The page keeps the figures and the texts; the charts only draw what
// they are given and tell which point lies under the mouse.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

// One answer's line of the per-answer chart; x in ms since the epoch, y in percent.
struct TAnswerLineData {
  QString Name;
  QColor Colour;
  QList<QPointF> Points;
  bool PointsVisible = true;
};

class TProgressCharts {
 public:
  virtual ~TProgressCharts() = default;

  // The per-test chart "TestChart" and the per-answer chart "AnswerChart": made with the charts,
  // owned by the parent they are put in, never deleted by this object.
  virtual QWidget* TestsView() = 0;
  virtual QWidget* AnswersView() = 0;
  // Every test's accuracy and the moving average, oldest first; x in ms since the epoch.
  virtual void ShowTests(const QList<QPointF>& points, const QList<QPointF>& average) = 0;
  // The chosen answers' lines; the time axis spans first to last (ms) when there are days.
  virtual void ShowAnswers(const std::vector<TAnswerLineData>& lines, bool anyDays, qint64 first,
                           qint64 last) = 0;
  // The charts draw their texts themselves: in font, the titles bold.
  virtual void SetFonts(const QFont& font) = 0;
  // The index of the test point nearest to pos (the view's viewport coordinates) within a few
  // pixels; -1 when none is.
  virtual int TestPointAt(const QPoint& pos) const = 0;
  // The same for the shown answer lines: the line's index in the last ShowAnswers and the
  // point's index in it; {-1, -1} when none is.
  virtual std::pair<int, int> AnswerPointAt(const QPoint& pos) const = 0;
};

// The plug-in's file and entry: a TProgressCharts made with new, its views children of parent.
// The entry's name carries the version of this interface.
inline constexpr const char* kChartsPluginFile = "tonfalo-charts.so";
inline constexpr const char* kChartsPluginEntry = "TonfaloNewProgressChartsV1";
using TProgressChartsEntry = TProgressCharts* (*)(QWidget* parent);
