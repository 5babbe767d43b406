/*
 * Turns chosen entries of a record manager into UTF-8 CSV text and saves such text to a file. The
 * per-test layout gives one row of totals for each entry, the other layout one row for each
 * question. Both rebuild the answer map from the record's own menu, decode CP932 names on the way
 * out and pass every row through the same quoting. Building the text touches no file; saving is a
 * separate step that replaces the target only once the write has succeeded.
 */
#include "HistoryCsv.h"

#include <algorithm>
#include <cstdio>

#include "Cp932.h"
#include "FileStream.h"
#include "HistoryNumbers.h"
#include "Progress.h"

namespace {

// The UTF-8 byte order mark, by which spreadsheet programs tell the encoding of the Japanese text.
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr const char* kRowEnd = "\r\n";

void AppendRow(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += ',';
    first = false;
    out += CsvField(field);
  }
  out += kRowEnd;
}

std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Line breaks can be replaced before decoding because no CP932 trail byte is 0D or 0A.
std::string TitleOf(const TTestRecord& record) {
  return record.Menu() ? Utf8FromCp932(OneLine(record.Menu()->Title)) : std::string();
}

}  // namespace

// 40180.5 gives 2010-01-02T12:00:00; milliseconds are cut off, not rounded.
std::string IsoDateTime(TDateTime time) {
  if (!IsKnownTime(time)) return kUnknownTimeText;
  const TDateTimeParts p = DecodeDateTime(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return text;
}

// A field holding a comma, quote or line break is wrapped in quotes and its inner quotes doubled:
// a"b becomes "a""b".
std::string CsvField(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string quoted = "\"";
  for (char c : utf8) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// CR LF counts as one break, so it leaves one space, not two.
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += ' ';
    } else if (c == '\n') {
      line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

std::string HistoryCsv(const TRecordManager& records, std::span<const std::int32_t> entries,
                       THistoryCsvLayout layout) {
  std::string out = kBom;
  if (layout == THistoryCsvLayout::PerTest) {
    AppendRow(out, {"日時", "メニュー", "問題数", "回答数", "正解数", "正答率"});
    for (std::int32_t entry : entries) {
      const TTestRecord& record = records.Items(entry);
      const TAnswerMap answers = record.Menu() ? MapAnswers(*record.Menu()) : TAnswerMap{};
      const TTestTally tally = TallyTest(record, answers);
      // Without a percentage the cell stays empty rather than showing 0.00.
      const std::optional<double> accuracy = Percent(tally.Correct, tally.Asked);
      AppendRow(out, {IsoDateTime(records.TimeOf(entry)), TitleOf(record),
                      std::to_string(record.QuestionCount()), std::to_string(tally.Asked),
                      std::to_string(tally.Correct), accuracy ? Decimal(*accuracy) : ""});
    }
    return out;
  }

  AppendRow(out, {"テスト", "日時", "メニュー", "問題番号", "出題", "回答", "正誤"});
  for (std::int32_t entry : entries) {
    const TTestRecord& record = records.Items(entry);
    const TTrainingMenu* menu = record.Menu();
    const TAnswerMap answers = menu ? MapAnswers(*menu) : TAnswerMap{};
    const auto chords = static_cast<std::int32_t>(answers.Of.size());
    const auto n = static_cast<std::int32_t>(answers.Names.size());
    const std::string when = IsoDateTime(records.TimeOf(entry));
    const std::string title = TitleOf(record);
    // The smaller count bounds the rows: 20 questions over 5 items give 5 rows.
    const std::int32_t questions = std::min(record.QuestionCount(), record.ItemCount());
    for (std::int32_t q = 0; q < questions; ++q) {
      const std::int32_t chord = record.ChordOf(q);
      const std::int32_t given = record.GivenAnswer(q);
      // Without a menu chords is 0, so this is false and menu is never dereferenced below.
      const bool validChord = chord >= 0 && chord < chords;
      const bool answered = given >= 0 && given < n;
      const std::string asked = validChord ? Utf8FromCp932(menu->ChordName(chord)) : "";
      const std::string answer =
          answered ? Utf8FromCp932(answers.Names[static_cast<std::size_t>(given)]) : "";
      // Unanswered is tested first; an answer to a chord outside the menu counts as wrong.
      const char* mark = !answered ? "未回答"
                         : validChord && answers.Of[static_cast<std::size_t>(chord)] == given
                             ? "正解"
                             : "不正解";
      AppendRow(out, {std::to_string(entry + 1), when, title, std::to_string(q + 1), asked, answer,
                      mark});
    }
  }
  return out;
}

void SaveTextFile(const std::string& path, const std::string& text) {
  WithFileContext(path, "書き込め", [&] {
    TAtomicFileStream stream(path);
    stream.WriteBuffer(text.data(), text.size());
    stream.Commit();
  });
}
