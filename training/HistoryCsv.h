#pragma once
// The history as a CSV file for spreadsheet programs: UTF-8 with a byte order mark, CR LF after
// every row (the last one too), fields quoted as RFC 4180 says (a field holding a comma, a
// double quote, CR or LF is put in double quotes, and each double quote in it is doubled).
// Texts kept as CP932 are converted to UTF-8; a menu title's line breaks (CR LF, CR or LF)
// become one space each, so that every test stays on one row.

#include <cstdint>
#include <span>
#include <string>

#include "RecordManager.h"

enum class THistoryCsvLayout {
  // 日時, メニュー, 問題数, 回答数, 正解数, 正答率 (percent with two decimals, empty when no
  // question was answered)
  PerTest,
  // テスト (the entry's place in the history, 1 = oldest), 日時, メニュー, 問題番号 (from 1),
  // 出題 (the chord's name), 回答 (the answer's name, empty when unanswered), 正誤
  // ("正解", "不正解" or "未回答")
  PerQuestion,
};

// entries: history entries in the order to write them (the oldest first, say).
std::string HistoryCsv(const TRecordManager& records, std::span<const std::int32_t> entries,
                       THistoryCsvLayout layout);

// "2010-01-02T12:00:00": ISO 8601 local date and time to the second; kUnknownTimeText for a
// time that is not known (IsKnownTime).
std::string IsoDateTime(TDateTime time);

// One field as RFC 4180 writes it.
std::string CsvField(const std::string& utf8);

// A title of several lines on one line: each CR LF, CR or LF becomes one space.
std::string OneLine(const std::string& text);

// Writes text to path atomically (a temporary file beside it, renamed over it when complete).
// Throws EFileError or EWriteError.
void SaveTextFile(const std::string& path, const std::string& text);
