// The plug-in tonfalo-charts.so: the progress page's two charts with Qt Charts (see
// ProgressCharts.h). Only its entry is exported.

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

#include "ProgressCharts.h"

namespace {

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

QChartView* MakeChartView(QWidget* parent, const char* name, const QString& title,
                          QDateTimeAxis*& timeAxis, QValueAxis*& percentAxis) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->setMargins(QMargins(4, 2, 4, 2));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setBackgroundRoundness(0);
  timeAxis = new QDateTimeAxis;
  timeAxis->setFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
  timeAxis->setTickCount(6);
  percentAxis = new QValueAxis;
  percentAxis->setRange(0, 100);
  percentAxis->setTickCount(6);
  percentAxis->setLabelFormat(QStringLiteral("%.0f%%"));
  percentAxis->setTitleText(QStringLiteral("正答率"));
  chart->addAxis(timeAxis, Qt::AlignBottom);
  chart->addAxis(percentAxis, Qt::AlignLeft);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setAccessibleName(title);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(150);
  return view;
}

const QColor kPointColour(70, 130, 200);

QImage PointMarker(const QColor& color, int size) {
  QImage image(size * 4, size * 4, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color.darker(130), 2));
  painter.setBrush(color);
  painter.drawEllipse(QRectF(1, 1, image.width() - 2, image.height() - 2));
  return image;
}

qint64 MidnightMs(QDate date) { return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch(); }

// The time axis spans the times shown, with a little room on either side, and names each date
// on one tick only: times of one day get hours on the ticks and the date in the axis title;
// a few days get ticks at midnights whole days apart; longer spans have days between ticks.
void SetTimeRange(QDateTimeAxis* axis, qint64 first, qint64 last) {
  constexpr qint64 kHourMs = 60 * 60 * 1000;
  constexpr qint64 kMostIntervals = 6;
  const QLocale locale = QLocale::system();
  const QDate firstDate = QDateTime::fromMSecsSinceEpoch(first).date();
  const QDate lastDate = QDateTime::fromMSecsSinceEpoch(last).date();
  qint64 from = 0, to = 0, intervals = 5;
  if (firstDate == lastDate) {
    // Whole hours, a step of 1, 2, 3, 4 or 6 hours apart, within the day.
    const qint64 start = MidnightMs(firstDate);
    const qint64 end = MidnightMs(firstDate.addDays(1));
    const qint64 low = std::max(first - kHourMs / 4, start) - start;
    const qint64 high = std::min(last + kHourMs / 4, end) - start;
    for (const qint64 hours : {1, 2, 3, 4, 6}) {
      const qint64 step = hours * kHourMs;
      from = start + low / step * step;
      to = std::min(start + (high + step - 1) / step * step, end);
      intervals = std::max<qint64>(1, (to - from + step - 1) / step);
      if (intervals <= kMostIntervals) break;
    }
    axis->setFormat(QStringLiteral("H:mm"));
    axis->setTitleText(locale.toString(firstDate, QLocale::ShortFormat));
  } else {
    const qint64 days = firstDate.daysTo(lastDate) + 1;
    if (days <= 2 * kMostIntervals) {
      const qint64 step = (days + kMostIntervals - 1) / kMostIntervals;
      intervals = (days + step - 1) / step;
      from = MidnightMs(firstDate);
      to = MidnightMs(firstDate.addDays(intervals * step));
    } else {
      const qint64 room = std::max<qint64>((last - first) / 40, kDayMs / 2);
      from = first - room;
      to = last + room;
    }
    axis->setFormat(locale.dateFormat(QLocale::ShortFormat));
    axis->setTitleText(QString());
  }
  axis->setTickCount(static_cast<int>(intervals) + 1);
  axis->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
}

// The view's point under pos (viewport coordinates) of series, within reach: its index, and
// the square of its distance in best (only a nearer one replaces what best holds).
int NearestPoint(QChartView* view, QXYSeries* series, const QPoint& pos, qreal& best) {
  QChart* chart = view->chart();
  const QPointF at = chart->mapFromScene(view->mapToScene(pos));
  const QList<QPointF> points = series->points();
  int nearest = -1;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const QPointF d = chart->mapToPosition(points[i], series) - at;
    const qreal distance = d.x() * d.x() + d.y() * d.y();
    if (distance <= best) {
      best = distance;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

constexpr qreal kReach = 6;  // pixels from a point's centre that still count as on it

class TQtProgressCharts final : public TProgressCharts {
 public:
  explicit TQtProgressCharts(QWidget* parent) {
    FTests = MakeChartView(parent, "TestChart", QStringLiteral("テストごとの正答率"), FTimeAxis1,
                           FPercentAxis1);
    // The points are a line series that draws no line, only a marker image at every point in
    // one go: a scatter series makes a graphics item per point as well, which takes far too
    // long for a few thousand tests.
    FPoints = new QLineSeries;
    FPoints->setName(QStringLiteral("テスト"));
    FPoints->setMarkerSize(7);
    FPoints->setPen(Qt::NoPen);
    FPoints->setLightMarker(PointMarker(kPointColour, 7));
    FAverage = new QLineSeries;
    FAverage->setName(QStringLiteral("直近5回の平均"));
    FAverage->setPen(QPen(QColor(220, 90, 40), 2));
    for (QXYSeries* series :
         {static_cast<QXYSeries*>(FPoints), static_cast<QXYSeries*>(FAverage)}) {
      FTests->chart()->addSeries(series);
      series->attachAxis(FTimeAxis1);
      series->attachAxis(FPercentAxis1);
    }
    FTests->chart()->legend()->setAlignment(Qt::AlignTop);
    // The legend shows the points as a dot, not as the line that is not drawn.
    for (QLegendMarker* marker : FTests->chart()->legend()->markers(FPoints)) {
      marker->setShape(QLegend::MarkerShapeCircle);
      marker->setBrush(kPointColour);
      marker->setPen(QPen(kPointColour.darker(130), 1));
    }

    FAnswers = MakeChartView(parent, "AnswerChart", QStringLiteral("答えごとの正答率 (日ごと)"),
                             FTimeAxis2, FPercentAxis2);
    FAnswers->chart()->legend()->setAlignment(Qt::AlignTop);
  }

  QWidget* TestsView() override { return FTests; }
  QWidget* AnswersView() override { return FAnswers; }

  void ShowTests(const QList<QPointF>& points, const QList<QPointF>& average) override {
    // The axis goes first: setting it lays out the points the series hold, which on the page's
    // first showing are none.
    if (!points.isEmpty()) {
      const auto [first, last] =
          std::minmax_element(points.begin(), points.end(),
                              [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
      SetTimeRange(FTimeAxis1, static_cast<qint64>(first->x()), static_cast<qint64>(last->x()));
    }
    FPoints->replace(points);
    FAverage->replace(average);
  }

  void ShowAnswers(const std::vector<TAnswerLineData>& lines, bool anyDays, qint64 first,
                   qint64 last) override {
    QChart* chart = FAnswers->chart();
    FLines.clear();
    chart->removeAllSeries();
    // A time axis left without series keeps no room for its labels once series come back; a
    // fresh one is laid out like the first.
    chart->removeAxis(FTimeAxis2);
    delete FTimeAxis2;
    FTimeAxis2 = new QDateTimeAxis;
    FTimeAxis2->setFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    FTimeAxis2->setTickCount(6);
    chart->addAxis(FTimeAxis2, Qt::AlignBottom);
    // The series are added and the axis set while they are still empty; each series then lays
    // its points out once, not again for every axis attached and every series added after it.
    for (const TAnswerLineData& data : lines) {
      auto* line = new QLineSeries;
      line->setName(data.Name);
      line->setPen(QPen(data.Colour, 2));
      line->setPointsVisible(data.PointsVisible);
      chart->addSeries(line);
      line->attachAxis(FTimeAxis2);
      line->attachAxis(FPercentAxis2);
      FLines.push_back(line);
    }
    // A click on an answer's legend entry hides or shows its line; the entry stays, paler.
    for (QLegendMarker* marker : chart->legend()->markers()) {
      QObject::connect(marker, &QLegendMarker::clicked, marker, [marker] {
        QAbstractSeries* series = marker->series();
        series->setVisible(!series->isVisible());
        marker->setVisible(true);
        QBrush label = marker->labelBrush();
        QColor color = label.color();
        color.setAlphaF(series->isVisible() ? 1.0 : 0.4);
        label.setColor(color);
        marker->setLabelBrush(label);
      });
    }
    if (anyDays) SetTimeRange(FTimeAxis2, first, last);
    SetFonts(FFont);
    for (std::size_t i = 0; i < FLines.size(); ++i) FLines[i]->replace(lines[i].Points);
  }

  void SetFonts(const QFont& font) override {
    FFont = font;
    QFont title = font;
    title.setBold(true);
    for (QChartView* view : {FTests, FAnswers}) {
      QChart* chart = view->chart();
      chart->setTitleFont(title);
      chart->legend()->setFont(font);
      for (QAbstractAxis* axis : chart->axes()) {
        axis->setLabelsFont(font);
        axis->setTitleFont(font);
      }
    }
  }

  int TestPointAt(const QPoint& pos) const override {
    qreal best = kReach * kReach;
    return NearestPoint(FTests, FPoints, pos, best);
  }

  std::pair<int, int> AnswerPointAt(const QPoint& pos) const override {
    qreal best = kReach * kReach;
    std::pair<int, int> found{-1, -1};
    for (std::size_t i = 0; i < FLines.size(); ++i) {
      if (!FLines[i]->isVisible()) continue;
      const int point = NearestPoint(FAnswers, FLines[i], pos, best);
      if (point >= 0) found = {static_cast<int>(i), point};
    }
    return found;
  }

 private:
  QFont FFont;
  QChartView* FTests = nullptr;    // owned by its parent
  QChartView* FAnswers = nullptr;  // owned by its parent
  QLineSeries* FPoints = nullptr;  // drawn as points alone
  QLineSeries* FAverage = nullptr;
  QDateTimeAxis* FTimeAxis1 = nullptr;
  QDateTimeAxis* FTimeAxis2 = nullptr;
  QValueAxis* FPercentAxis1 = nullptr;
  QValueAxis* FPercentAxis2 = nullptr;
  std::vector<QLineSeries*> FLines;  // of the last ShowAnswers, owned by the chart
};

}  // namespace

extern "C" __attribute__((visibility("default"))) TProgressCharts* TonfaloNewProgressChartsV1(
    QWidget* parent) {
  return new TQtProgressCharts(parent);
}
