/*
 * Builds the spoken closing line of a test, leaving out the score when there is no menu or no
 * percentage.
 */
#include "TestEndText.h"

#include <QLocale>

#include "Progress.h"

QString TestEndText(const TTestRecord& record) {
  const QString ended = QStringLiteral("テスト終了");
  if (record.Menu() == nullptr) return ended;
  const TTestTally tally = TallyTest(record, MapAnswers(*record.Menu()));
  const std::optional<double> percent = Percent(tally.Correct, tally.Asked);
  if (!percent) return ended;  // a test without questions
  // Zero decimals round the percentage: 2 of 3 reads as 67.
  return ended + QStringLiteral("。正解 %1 / %2 問（%3%）")
                     .arg(tally.Correct)
                     .arg(tally.Asked)
                     .arg(QLocale::system().toString(*percent, 'f', 0));
}
