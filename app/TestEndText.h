#pragma once
// What a screen reader says when a test ends, since the test page shows no result of its own:
// that the test ended, and how many of its answers were right, counted as the score table
// counts them, with the percentage as the course page shows it ("テスト終了。正解 2 / 3
// 問（67%）").

#include <QString>

class TTestRecord;

QString TestEndText(const TTestRecord& record);
