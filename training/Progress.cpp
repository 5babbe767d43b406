/*
 * Turns test records into progress figures. GroupMenus collects record positions by menu number,
 * and BuildProgress turns one list of entries into daily totals and accuracy points with a moving
 * average. TallyTest and BuildProgress count a question only when both its chord and its given
 * answer lie inside the answer map. A dated entry is compared with the last day only, so tests of
 * one day must follow each other to share a total.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>

// Menu number k lives in slot k - 1, and entries are indices into numbers: {1, 2, 1} gives menu 1
// the entries 0 and 2, and menu 2 the entry 1.
std::vector<TProgressMenu> GroupMenus(std::span<const std::int32_t> numbers) {
  std::vector<TProgressMenu> menus;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::int32_t number = numbers[i];
    if (number <= 0) continue;
    if (static_cast<std::size_t>(number) > menus.size())
      menus.resize(static_cast<std::size_t>(number));
    TProgressMenu& menu = menus[static_cast<std::size_t>(number - 1)];
    menu.Number = number;
    menu.Entries.push_back(static_cast<std::int32_t>(i));
  }
  // Numbers run 1..k without gaps, so no slot stays empty; drop one should it ever.
  std::erase_if(menus, [](const TProgressMenu& m) { return m.Entries.empty(); });
  return menus;
}

TTestTally TallyTest(const TTestRecord& record, const TAnswerMap& answers) {
  TTestTally tally;
  const auto n = static_cast<std::int32_t>(answers.Names.size());
  const auto chords = static_cast<std::int32_t>(answers.Of.size());
  const std::int32_t questions = std::min(record.QuestionCount(), record.ItemCount());
  for (std::int32_t q = 0; q < questions; ++q) {
    const std::int32_t chord = record.ChordOf(q);
    const std::int32_t given = record.GivenAnswer(q);
    if (chord < 0 || chord >= chords || given < 0 || given >= n) continue;
    ++tally.Asked;
    // Compares answer indices rather than chords, so chords mapped to the same index accept the
    // same answer.
    if (answers.Of[static_cast<std::size_t>(chord)] == given) ++tally.Correct;
  }
  return tally;
}

std::optional<double> Percent(std::int32_t correct, std::int32_t asked) {
  if (asked <= 0) return std::nullopt;
  return 100.0 * correct / asked;
}

std::int32_t DayOf(TDateTime time) {
  // 0 stands for an unknown time, so BuildProgress tests IsKnownTime itself rather than relying on
  // the day number.
  return IsKnownTime(time) ? static_cast<std::int32_t>(std::floor(time)) : 0;
}

TProgress BuildProgress(const TRecordManager& records, std::span<const std::int32_t> entries) {
  TProgress progress;
  if (entries.empty()) return progress;
  // The first entry's menu supplies the answer map for the whole list, so the entries must belong
  // to the same menu.
  const TTrainingMenu* menu = records.Items(entries.front()).Menu();
  if (menu != nullptr) progress.Answers = MapAnswers(*menu);
  const TAnswerMap& answers = progress.Answers;
  const std::size_t n = answers.Names.size();
  const auto chords = static_cast<std::int32_t>(answers.Of.size());

  progress.Points.reserve(entries.size());
  progress.Undated.AskedOf.assign(n, 0);
  progress.Undated.CorrectOf.assign(n, 0);
  for (std::int32_t entry : entries) {
    const TTestRecord& record = records.Items(entry);
    const TDateTime time = records.TimeOf(entry);
    const bool known = IsKnownTime(time);
    const std::int32_t day = DayOf(time);
    if (known && (progress.Days.empty() || progress.Days.back().Day != day)) {
      TProgressDay added;
      added.Day = day;
      added.AskedOf.assign(n, 0);
      added.CorrectOf.assign(n, 0);
      progress.Days.push_back(std::move(added));
    }
    TProgressDay& today = known ? progress.Days.back() : progress.Undated;
    ++today.Tests;

    TTestTally tally;
    const std::int32_t questions = std::min(record.QuestionCount(), record.ItemCount());
    for (std::int32_t q = 0; q < questions; ++q) {
      const std::int32_t chord = record.ChordOf(q);
      const std::int32_t given = record.GivenAnswer(q);
      if (chord < 0 || chord >= chords || given < 0 || given >= static_cast<std::int32_t>(n))
        continue;
      // Questions are filed under the right answer, not the given one: right answer 2 answered
      // with 0 raises AskedOf[2] and leaves CorrectOf alone.
      const auto asked = static_cast<std::size_t>(answers.Of[static_cast<std::size_t>(chord)]);
      ++tally.Asked;
      ++today.AskedOf[asked];
      if (asked == static_cast<std::size_t>(given)) {
        ++tally.Correct;
        ++today.CorrectOf[asked];
      }
    }
    today.Asked += tally.Asked;
    today.Correct += tally.Correct;

    const std::optional<double> accuracy = Percent(tally.Correct, tally.Asked);
    // The test is already in its day's totals by now; only the point is left out.
    if (!accuracy || !known) continue;  // a point needs a place on the time axis
    TProgressPoint point;
    point.Entry = entry;
    point.Time = time;
    point.Correct = tally.Correct;
    point.Asked = tally.Asked;
    point.Accuracy = *accuracy;
    // Fewer earlier points are used while the window fills. With a window of 3, accuracies 40, 60,
    // 80, 100 average to 40, 50, 60, 80.
    const std::size_t before =
        std::min<std::size_t>(progress.Points.size(), kMovingAverageTests - 1);
    double sum = point.Accuracy;
    for (std::size_t k = progress.Points.size() - before; k < progress.Points.size(); ++k)
      sum += progress.Points[k].Accuracy;
    point.Average = sum / static_cast<double>(before + 1);
    progress.Points.push_back(point);
  }
  return progress;
}
