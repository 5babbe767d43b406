#include "HistoryList.h"

#include <QDate>
#include <QTime>
#include <vector>

#include "HistoryNumbers.h"
#include "RecordManager.h"

// The locale's time of day to the second: its short time form with seconds added after the
// minutes ("H:mm" becomes "H:mm:ss"), so no time zone name creeps in as the long form has.
static QString TimeOfDayFormat(const QLocale& locale) {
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

// The history line's time text: the short date, then the time of day unless it is 00:00:00;
// "日時不明" for a time that is not known.
class THistoryTimeText {
 public:
  explicit THistoryTimeText(const QLocale& locale)
      : FLocale(locale),
        FDateFormat(locale.dateFormat(QLocale::ShortFormat)),
        FTime(locale, TimeOfDayFormat(locale)) {}

  QString operator()(TDateTime value) {
    if (!IsKnownTime(value)) return QString::fromUtf8(kUnknownTimeText);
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

THistoryListModel::THistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

THistoryListModel::~THistoryListModel() = default;

void THistoryListModel::Reset(const TRecordManager& records) {
  beginResetModel();
  FRecords = &records;
  FNumbers = MenuNumbers(records);
  FTimeText = std::make_unique<THistoryTimeText>(QLocale::system());
  endResetModel();
}

int THistoryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FNumbers.size());
}

QVariant THistoryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
  const auto count = static_cast<std::int32_t>(FNumbers.size());
  const std::int32_t entry = count - 1 - index.row();  // line k stands for entry Count - 1 - k
  if (entry < 0 || entry >= count || entry >= FRecords->Count()) return {};
  return QString::number(FNumbers[static_cast<std::size_t>(entry)]) + QStringLiteral(": ") +
         (*FTimeText)(FRecords->TimeOf(entry));
}
