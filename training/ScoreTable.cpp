/*
 * Counts test answers in a square table, the right answer choosing the row and the given answer
 * the column, and turns the counts into percentages as text. CountRecord adds one record at a time
 * to a table from NewScoreTable. The figure functions take the diagonal cell, row sum and column
 * sum of one answer through Terms, divide them with SafeRatio and format the result. SummaryLines
 * does the same for the whole table with two decimals, in CP932 text.
 */
#include "ScoreTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Cp932.h"
#include "Errors.h"

namespace {

// Sums are taken in 64 bits and held at the 32-bit limits, so a sum too large is capped rather
// than wrapped.
std::int32_t Clamp32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// A column past the end of a short row reads as 0; the row itself must exist.
std::int64_t Cell(const TScoreTable& table, std::size_t row, std::size_t column) {
  return column < table[row].size() ? table[row][column] : 0;
}

void CheckAnswerIndex(const TScoreTable& table, std::int32_t i) {
  if (i < 0 || static_cast<std::size_t>(i) >= table.size()) {
    throw ERangeError("答えの番号が範囲外です (" + std::to_string(i) + ")");
  }
}

// For one answer: D counts the times it was given rightly, R the counted questions it was right
// for, C the times it was given at all.
struct TAnswerTerms {
  std::int64_t D, R, C;
};

TAnswerTerms Terms(const TScoreTable& table, std::int32_t i) {
  CheckAnswerIndex(table, i);
  const auto k = static_cast<std::size_t>(i);
  return {Cell(table, k, k), RowSum(table, i), ColumnSum(table, i)};
}

}  // namespace

TScoreTable NewScoreTable(std::int32_t answerCount) {
  // Checked before the cast, which would turn a negative count into a huge size. Zero gives an
  // empty table.
  if (answerCount < 0) {
    throw ERangeError("答えの数が負の値です (" + std::to_string(answerCount) + ")");
  }
  const auto n = static_cast<std::size_t>(answerCount);
  return TScoreTable(n, std::vector<std::int32_t>(n, 0));
}

// Questions that cannot be placed are skipped without an error, among them unanswered ones (given
// -1), so a row sum covers answered questions only. A question whose right answer is 2 but was
// answered 0 adds one to table[2][0].
void CountRecord(TScoreTable& table, const TTestRecord& record) {
  const TTrainingMenu* menu = record.Menu();
  if (!menu) return;
  // The answer of every chord is derived once per record, not once per question.
  const std::vector<std::int32_t> answers = menu->AnswersOfChords();
  const std::int32_t held = std::min(record.ItemCount(), record.QuestionCount());
  for (std::int32_t q = 0; q < held; ++q) {
    const std::int32_t chord = record.ChordOf(q);
    const std::int32_t given = record.GivenAnswer(q);
    if (chord < 0 || static_cast<std::size_t>(chord) >= answers.size()) continue;
    const auto correct = static_cast<std::size_t>(answers[static_cast<std::size_t>(chord)]);
    // A negative answer number becomes a huge value in the cast above and is dropped here too.
    if (correct >= table.size()) continue;
    auto& row = table[correct];
    if (given < 0 || static_cast<std::size_t>(given) >= row.size() ||
        static_cast<std::size_t>(given) >= table.size()) {
      continue;
    }
    auto& cell = row[static_cast<std::size_t>(given)];
    if (cell < std::numeric_limits<std::int32_t>::max()) ++cell;
  }
}

std::int32_t RowSum(const TScoreTable& table, std::int32_t row) {
  CheckAnswerIndex(table, row);
  std::int64_t sum = 0;
  for (const std::int32_t v : table[static_cast<std::size_t>(row)]) sum += v;
  return Clamp32(sum);
}

// Unlike RowSum, accepts a column beyond the table and gives 0 for it; only a negative one throws.
std::int32_t ColumnSum(const TScoreTable& table, std::int32_t column) {
  if (column < 0) throw ERangeError("答えの番号が範囲外です (" + std::to_string(column) + ")");
  std::int64_t sum = 0;
  for (std::size_t r = 0; r < table.size(); ++r) {
    sum += Cell(table, r, static_cast<std::size_t>(column));
  }
  return Clamp32(sum);
}

std::int32_t TableSum(const TScoreTable& table) {
  std::int64_t sum = 0;
  for (const auto& row : table) {
    for (const std::int32_t v : row) sum += v;
  }
  return Clamp32(sum);
}

// The -1 marks a ratio with nothing to divide by. The formatters do not treat it specially, so it
// shows as -100%.
long double SafeRatio(long double numerator, long double denominator) {
  return denominator == 0 ? -1.0L : numerator / denominator;
}

// Rounds on the decimal digits rather than on the binary value. For 9.999 the exponent is 0, so
// keep is 3: "999" is followed by a 9, the carry runs through to "1000", and the result is 10.00.
std::string FormatFixed2(long double value, const std::string& decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The magnitude to 18 significant digits, "d.ddddddddddddddddde+x".
  char text[64];
  std::snprintf(text, sizeof text, "%.17Le", std::fabs(value));
  std::string digits;
  const char* p = text;
  // Skipping everything but digits drops the decimal point, whatever character the C locale uses
  // for it.
  for (; *p && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits += *p;
  }
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  // The magnitude in hundredths has exponent + 3 integral digits; the digit after them decides
  // the rounding, half up.
  const int keep = exponent + 3;
  std::string hundredths;
  if (keep > 0) {
    hundredths = digits.substr(0, static_cast<std::size_t>(std::min(keep, 18)));
    hundredths.resize(static_cast<std::size_t>(keep), '0');
  }
  // With keep at 0 there are no hundredths yet, but the first digit can still round up to one:
  // 0.006 gives 0.01. Below that, keep is negative and the result is 0.00.
  if (keep >= 0 && keep < 18 && digits[static_cast<std::size_t>(keep)] >= '5') {
    auto it = hundredths.rbegin();
    for (; it != hundredths.rend() && *it == '9'; ++it) *it = '0';
    if (it == hundredths.rend()) {
      hundredths.insert(hundredths.begin(), '1');
    } else {
      ++*it;
    }
  }
  // A value that rounds to zero is left empty here, which also keeps the minus sign off it.
  hundredths.erase(0, std::min(hundredths.find_first_not_of('0'), hundredths.size()));
  const bool zero = hundredths.empty();
  if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');
  const std::size_t split = hundredths.size() - 2;
  return (value < 0 && !zero ? "-" : "") + hundredths.substr(0, split) + decimalSeparator +
         hundredths.substr(split);
}

// 1/8 is 12.5 percent and gives 12%, while 3/8 is 37.5 and gives 38%. The limits below lie just
// inside the 64-bit range, because converting a value outside it is undefined.
std::string FormatPercent(long double ratio) {
  // nearbyint rounds to nearest with halves to the even neighbour (the default rounding mode).
  const long double percent = std::nearbyint(ratio * 100.0L);
  long long value;
  if (std::isnan(percent)) {
    value = 0;
  } else if (percent >= 9.2e18L) {
    value = std::numeric_limits<long long>::max();
  } else if (percent <= -9.2e18L) {
    value = std::numeric_limits<long long>::min();
  } else {
    value = static_cast<long long>(percent);
  }
  return std::to_string(value) + "%";
}

std::string AccuracyFigure(const TScoreTable& table, std::int32_t i) {
  const auto t = Terms(table, i);
  return FormatPercent(SafeRatio(t.D, t.R));
}

std::string PrecisionFigure(const TScoreTable& table, std::int32_t i) {
  const auto t = Terms(table, i);
  return FormatPercent(SafeRatio(t.D, t.C));
}

// The product of the accuracy and precision ratios, rounded once at the end. With D 3, R 4 and C 6
// they are 75% and 50%, and this gives 9/24, shown as 38%.
std::string CombinedFigure(const TScoreTable& table, std::int32_t i) {
  const auto t = Terms(table, i);
  // 64-bit products: a long history cannot overflow them.
  return FormatPercent(
      SafeRatio(static_cast<long double>(t.D * t.D), static_cast<long double>(t.C * t.R)));
}

std::vector<std::string> SummaryLines(const TTrainingMenu& menu, const TScoreTable& table,
                                      const std::string& decimalSeparator) {
  std::vector<std::string> lines;
  const std::int32_t total = TableSum(table);
  // An empty table gives no lines, and the division below never meets a zero total.
  if (total == 0) return lines;
  std::int64_t trace = 0;
  for (std::size_t i = 0; i < table.size(); ++i) trace += Cell(table, i, i);
  const std::string separator = Cp932FromUtf8(decimalSeparator);
  const std::string overall = Cp932FromUtf8("全体の正答率: ");
  const std::string ofAnswer = Cp932FromUtf8("の正答率: ");
  lines.push_back(overall + FormatFixed2(static_cast<long double>(trace * 100) / total, separator) +
                  "%");
  const std::vector<std::string> names = menu.AnswerNames();
  // The menu may have more answers than the table has rows, but not fewer, as each row takes its
  // name by index.
  if (names.size() < table.size()) {
    throw ERangeError("メニューの答えの数 (" + std::to_string(names.size()) +
                      ") が表の行の数より少ないです");
  }
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(table.size()); ++i) {
    const auto t = Terms(table, i);
    // A table of {3, 1} and {0, 4} gives 87.50% overall, then 75.00% and 100.00%. An answer whose
    // row is empty shows -100.00%.
    lines.push_back(names[static_cast<std::size_t>(i)] + ofAnswer +
                    FormatFixed2(SafeRatio(t.D, t.R) * 100.0L, separator) + "%");
  }
  return lines;
}
