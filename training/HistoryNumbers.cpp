#include "HistoryNumbers.h"

#include <algorithm>
#include <unordered_map>

#include "Cp932.h"

namespace {

// A hash of the parts of a menu that SameAs compares, except the notes (whose copies would cost
// more than they save): menus that are SameAs each other always have equal hashes, so a pass
// needs to compare only the menus with its reference's hash.
std::size_t ContentHash(const TTrainingMenu* menu) {
  if (menu == nullptr) return 0;
  std::size_t h = std::hash<std::string>{}(menu->Title);
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  mix(static_cast<std::size_t>(static_cast<std::uint32_t>(menu->QuestionCount)));
  const std::int32_t chords = menu->ChordCount();
  mix(static_cast<std::size_t>(chords));
  for (std::int32_t i = 0; i < chords; ++i) mix(std::hash<std::string>{}(menu->ChordName(i)));
  return h;
}

// SameAs with the reference first; a record without a menu matches only another such record.
bool SameMenu(const TTrainingMenu* reference, const TTrainingMenu* other) {
  if (reference == nullptr || other == nullptr) return reference == other;
  return reference->SameAs(*other);
}

}  // namespace

std::vector<std::int32_t> MenuNumbers(const TRecordManager& records) {
  const std::int32_t count = records.Count();
  constexpr std::int32_t kNone = 0;
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(count), kNone);

  // Entries grouped by content hash, newest first within each group. A pass for a reference
  // looks only at its own group: menus with other hashes cannot be SameAs it.
  std::vector<std::size_t> hashes(numbers.size());
  std::unordered_map<std::size_t, std::vector<std::int32_t>> groups;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    hashes[static_cast<std::size_t>(i)] = ContentHash(records.Items(i).Menu());
    groups[hashes[static_cast<std::size_t>(i)]].push_back(i);
  }

  std::int32_t k = 1;
  for (std::int32_t ref = count - 1; ref >= 0; --ref) {
    if (numbers[static_cast<std::size_t>(ref)] != kNone) continue;
    const TTrainingMenu* refMenu = records.Items(ref).Menu();
    for (std::int32_t i : groups[hashes[static_cast<std::size_t>(ref)]]) {
      if (numbers[static_cast<std::size_t>(i)] == kNone &&
          SameMenu(refMenu, records.Items(i).Menu()))
        numbers[static_cast<std::size_t>(i)] = k;
    }
    ++k;
  }
  return numbers;
}

TAnswerMap MapAnswers(const TTrainingMenu& menu) {
  TAnswerMap map;
  const std::int32_t chords = menu.ChordCount();
  map.Of.reserve(static_cast<std::size_t>(chords));
  for (std::int32_t i = 0; i < chords; ++i) {
    const std::string& name = menu.ChordName(i);
    const auto found = std::find_if(map.Names.begin(), map.Names.end(),
                                    [&](const std::string& a) { return SameAnswerName(a, name); });
    if (found == map.Names.end()) {
      map.Of.push_back(static_cast<std::int32_t>(map.Names.size()));
      map.Names.push_back(name);
    } else {
      map.Of.push_back(static_cast<std::int32_t>(found - map.Names.begin()));
    }
  }
  return map;
}

TSelectionScore ScoreEntries(const TRecordManager& records, std::span<const std::int32_t> entries) {
  TSelectionScore score;
  if (entries.empty()) return score;

  score.Reference = entries.front();
  const TTrainingMenu* reference = records.Items(score.Reference).Menu();
  if (reference != nullptr) score.Answers = MapAnswers(*reference);
  const auto n = static_cast<std::int32_t>(score.Answers.Names.size());
  const auto chords = static_cast<std::int32_t>(score.Answers.Of.size());
  score.Table = NewScoreTable(n);

  for (std::int32_t entry : entries) {
    const TTestRecord& record = records.Items(entry);
    if (entry != score.Reference && !SameMenu(reference, record.Menu())) {
      score = TSelectionScore{};
      score.Kind = TSelectionScore::TKind::Mixed;
      return score;
    }
    // Every selected menu is SameAs the reference, so the reference's answers fit it too.
    const std::int32_t questions = std::min(record.QuestionCount(), record.ItemCount());
    for (std::int32_t q = 0; q < questions; ++q) {
      const std::int32_t chord = record.ChordOf(q);
      const std::int32_t given = record.GivenAnswer(q);
      if (chord < 0 || chord >= chords || given < 0 || given >= n) continue;
      ++score.Table[static_cast<std::size_t>(score.Answers.Of[static_cast<std::size_t>(chord)])]
                   [static_cast<std::size_t>(given)];
    }
  }
  score.Kind = TSelectionScore::TKind::Table;
  return score;
}
