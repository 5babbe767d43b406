// Results tab: the history list, the results grid and the summary box.

#include <QDate>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTime>
#include <algorithm>
#include <vector>

#include "Unit1.h"

namespace {

const QColor kRightAnswerColor(200, 200, 255);  // 16763080 in the grid's colour value

QString FromCp932(const std::string& text) { return QString::fromStdString(Utf8FromCp932(text)); }

// The locale's time of day to the second: its short time form with seconds added after the
// minutes ("H:mm" becomes "H:mm:ss"), so no time zone name creeps in as the long form has.
QString TimeOfDayFormat(const QLocale& locale) {
  const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
  int hourEnd = -1, minuteStart = -1, minuteEnd = -1;
  bool quoted = false, hasSeconds = false;
  for (int i = 0; i < shortFormat.size(); ++i) {
    const QChar c = shortFormat[i];
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == u's') hasSeconds = true;
    if ((c == u'h' || c == u'H') && minuteStart < 0) hourEnd = i + 1;
    if (c == u'm' && hourEnd >= 0) {
      if (minuteStart < 0) minuteStart = i;
      minuteEnd = i + 1;
    }
  }
  if (hasSeconds) return shortFormat;
  if (hourEnd < 0 || minuteStart < 0) return QStringLiteral("HH:mm:ss");
  const QString separator = shortFormat.mid(hourEnd, minuteStart - hourEnd);
  return shortFormat.left(minuteEnd) + separator + QStringLiteral("ss") +
         shortFormat.mid(minuteEnd);
}

// Writes a time of day by a Qt time format much faster than QLocale does, which matters for a
// history of many thousand lines. It knows the fields h, hh, H, HH, m, mm, s, ss, AP, A, ap, a
// and quoted text; for any other format, or should it ever disagree with QLocale on a sample,
// QLocale writes every time itself.
class TTimeOfDayWriter {
 public:
  TTimeOfDayWriter(const QLocale& locale, const QString& format)
      : FLocale(locale), FFormat(format) {
    FFast = Parse();
    for (const QTime& sample :
         {QTime(0, 0, 1), QTime(9, 5, 7), QTime(12, 30, 0), QTime(23, 59, 59)})
      if (FFast && Write(sample) != FLocale.toString(sample, FFormat)) FFast = false;
  }

  QString Write(const QTime& time) const {
    if (!FFast) return FLocale.toString(time, FFormat);
    QString text;
    for (const TToken& token : FTokens) {
      switch (token.Field) {
        case u'\0':
          text += token.Text;
          break;
        case u'h': {
          const int hour =
              FTwelveHour ? (time.hour() % 12 == 0 ? 12 : time.hour() % 12) : time.hour();
          AppendNumber(text, hour, token.Width);
          break;
        }
        case u'H':
          AppendNumber(text, time.hour(), token.Width);
          break;
        case u'm':
          AppendNumber(text, time.minute(), token.Width);
          break;
        case u's':
          AppendNumber(text, time.second(), token.Width);
          break;
        case u'A':
          text += time.hour() < 12 ? FLocale.amText().toUpper() : FLocale.pmText().toUpper();
          break;
        case u'a':
          text += time.hour() < 12 ? FLocale.amText().toLower() : FLocale.pmText().toLower();
          break;
        default:
          break;
      }
    }
    return text;
  }

 private:
  struct TToken {
    char16_t Field = 0;  // 0 for literal text
    int Width = 0;
    QString Text;
  };

  static void AppendNumber(QString& text, int value, int width) {
    if (width == 2 && value < 10) text += u'0';
    text += QString::number(value);
  }

  bool Parse() {
    const QString& f = FFormat;
    for (int i = 0; i < f.size();) {
      const QChar c = f[i];
      if (c == u'\'') {
        const int close = f.indexOf(u'\'', i + 1);
        if (close < 0) return false;
        FTokens.push_back(
            {u'\0', 0, close == i + 1 ? QStringLiteral("'") : f.mid(i + 1, close - i - 1)});
        i = close + 1;
        continue;
      }
      if (c == u'A' || c == u'a') {
        FTwelveHour = true;
        const bool pair = i + 1 < f.size() && (f[i + 1] == u'P' || f[i + 1] == u'p');
        FTokens.push_back({c.unicode(), 0, {}});
        i += pair ? 2 : 1;
        continue;
      }
      if (c == u'h' || c == u'H' || c == u'm' || c == u's') {
        int run = 1;
        while (i + run < f.size() && f[i + run] == c) ++run;
        if (run > 2) return false;
        FTokens.push_back({c.unicode(), run, {}});
        i += run;
        continue;
      }
      if (c.isLetter()) return false;
      FTokens.push_back({u'\0', 0, QString(c)});
      ++i;
    }
    return true;
  }

  QLocale FLocale;
  QString FFormat;
  std::vector<TToken> FTokens;
  bool FTwelveHour = false;
  bool FFast = false;
};

// The history line's time text: the short date, then the time of day unless it is 00:00:00.
class THistoryTimeText {
 public:
  explicit THistoryTimeText(const QLocale& locale)
      : FLocale(locale),
        FDateFormat(locale.dateFormat(QLocale::ShortFormat)),
        FTime(locale, TimeOfDayFormat(locale)) {}

  QString operator()(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    const QDate date(p.Year, p.Month, p.Day);
    // Many entries share a day; the date text is formatted once per day.
    if (date != FLastDate) {
      FLastDate = date;
      FLastDateText = FLocale.toString(date, FDateFormat);
    }
    if (p.Hour == 0 && p.Minute == 0 && p.Second == 0) return FLastDateText;
    return FLastDateText + u' ' + FTime.Write(QTime(p.Hour, p.Minute, p.Second));
  }

 private:
  QLocale FLocale;
  QString FDateFormat;
  TTimeOfDayWriter FTime;
  QDate FLastDate;
  QString FLastDateText;
};

}  // namespace

void TForm1::RecordsChanged() {
  const std::vector<std::int32_t> numbers = MenuNumbers(*FRecords);
  THistoryTimeText timeText(QLocale::system());
  QStringList lines;
  lines.reserve(FRecords->Count());
  for (std::int32_t i = FRecords->Count() - 1; i >= 0; --i)
    lines.append(QString::number(numbers[static_cast<std::size_t>(i)]) + QStringLiteral(": ") +
                 timeText(FRecords->TimeOf(i)));
  // Every line has the same height, which spares the list measuring 20,000 lines one by one.
  ListBox2->setUniformItemSizes(true);
  ListBox2->clear();
  ListBox2->addItems(lines);
  UpdateScores();
}

void TForm1::UpdateScores() {
  // The selected lines from the top down; line k stands for entry Count - 1 - k.
  const QModelIndexList selected = ListBox2->selectionModel()->selectedIndexes();
  std::vector<std::int32_t> rows;
  rows.reserve(static_cast<std::size_t>(selected.size()));
  for (const QModelIndex& index : selected) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  std::vector<std::int32_t> entries;
  entries.reserve(rows.size());
  const std::int32_t count = FRecords->Count();
  for (std::int32_t row : rows)
    if (row < count) entries.push_back(count - 1 - row);

  const TSelectionScore score = ScoreEntries(*FRecords, entries);
  if (score.Kind == TSelectionScore::TKind::Mixed) {
    Memo1->setPlainText(QStringLiteral("複数のメニューが混在"));
    return;
  }
  if (score.Kind == TSelectionScore::TKind::Empty) return;

  const TTrainingMenu* referenceMenu = FRecords->Items(score.Reference).Menu();
  const TTrainingMenu noMenu;
  const TScoreTable& table = score.Table;
  const std::vector<std::string>& summary =
      FRecords->BuildSummary(referenceMenu != nullptr ? *referenceMenu : noMenu, table,
                             QString(QLocale::system().decimalPoint()).toStdString());
  QStringList summaryLines;
  for (const std::string& line : summary) summaryLines.append(FromCp932(line));
  Memo1->setPlainText(summaryLines.join(u'\n'));

  const auto n = static_cast<int>(score.Answers.Names.size());
  StringGrid1->SetColCount(n + 2);
  StringGrid1->SetRowCount(n + 3);
  StringGrid1->SetFixedCols(2);
  StringGrid1->SetFixedRows(3);
  StringGrid1->SetCell(0, 0, QStringLiteral("回答＼問題"));
  for (int i = 0; i < n; ++i) {
    const QString name = FromCp932(score.Answers.Names[static_cast<std::size_t>(i)]);
    StringGrid1->SetCell(0, i + 3, name);
    StringGrid1->SetCell(i + 2, 0, name);
    StringGrid1->SetCell(i + 2, 1, QString::fromStdString(CombinedFigure(table, i)));
    StringGrid1->SetCell(1, i + 3, QString::fromStdString(PrecisionFigure(table, i)));
    StringGrid1->SetCell(i + 2, 2, QString::fromStdString(AccuracyFigure(table, i)));
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      StringGrid1->SetCell(
          i + 2, j + 3,
          QString::number(table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]));
}

void TForm1::StringGrid1DrawCell(QPainter& painter, int column, int row, const QRect& rect,
                                 const TGridDrawState& state) {
  // Fixed cells keep the colours the grid prepared; every other cell follows one rule, selected
  // or focused alike, so no cell ever shows a selection colour.
  if (!state.Fixed) {
    painter.setBrush(column + 1 == row && column > 0 ? kRightAnswerColor : QColor(Qt::white));
    painter.setPen(QColor(Qt::black));
  }
  painter.fillRect(rect, painter.brush());
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, StringGrid1->Cell(column, row));
}
