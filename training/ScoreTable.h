#pragma once
// The confusion matrix of tests of one menu, indexed [correct answer][given answer], and the
// figures shown for it.

#include <cstdint>
#include <string>
#include <vector>

#include "TestRecord.h"

using TScoreTable = std::vector<std::vector<std::int32_t>>;

TScoreTable NewScoreTable(std::int32_t answerCount);
// Counts the record's questions into the table. Questions whose chord index is not a chord of
// the record's menu, or whose given answer is outside the table, are not counted; only the
// questions held are counted.
void CountRecord(TScoreTable& table, const TTestRecord& record);

std::int32_t RowSum(const TScoreTable& table, std::int32_t row);
std::int32_t ColumnSum(const TScoreTable& table, std::int32_t column);
std::int32_t TableSum(const TScoreTable& table);
// numerator / denominator, or -1 when the denominator is 0.
long double SafeRatio(long double numerator, long double denominator);

// "%f": two decimals after rounding half-up at the second decimal of the value taken to 18
// significant digits; decimalSeparator is the locale's (UTF-8, usually ".").
std::string FormatFixed2(long double value, const std::string& decimalSeparator);
// "%d%%" of ratio * 100 rounded half to even: 0.125 -> "12%", -1 -> "-100%".
std::string FormatPercent(long double ratio);

// The three per-answer figures of answer i, as "%d%%" texts. d*d and C*R are 64-bit products.
std::string AccuracyFigure(const TScoreTable& table, std::int32_t i);   // SafeRatio(d, R)
std::string PrecisionFigure(const TScoreTable& table, std::int32_t i);  // SafeRatio(d, C)
std::string CombinedFigure(const TScoreTable& table, std::int32_t i);   // SafeRatio(d*d, C*R)

// The summary lines (CP932): empty when the table sum is 0; else "全体の正答率: %f%%" and one
// "%sの正答率: %f%%" per answer. trace*100 is a 64-bit product.
std::vector<std::string> SummaryLines(const TTrainingMenu& menu, const TScoreTable& table,
                                      const std::string& decimalSeparator);
