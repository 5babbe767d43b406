#include "HistoryNumbers.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Cp932.h"

namespace {

void Mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

// A hash of the parts of a menu that SameAs compares, except the notes, which cost a copy per
// chord to read: menus that are SameAs each other always have equal hashes.
std::size_t NamesHash(const TTrainingMenu* menu) {
  if (menu == nullptr) return 0;
  std::size_t h = std::hash<std::string>{}(menu->Title);
  Mix(h, static_cast<std::size_t>(static_cast<std::uint32_t>(menu->QuestionCount)));
  const std::int32_t chords = menu->ChordCount();
  Mix(h, static_cast<std::size_t>(chords));
  for (std::int32_t i = 0; i < chords; ++i) Mix(h, std::hash<std::string>{}(menu->ChordName(i)));
  return h;
}

std::size_t NotesHash(const TTrainingMenu* menu) {
  std::size_t h = 0;
  if (menu == nullptr) return h;
  for (std::int32_t i = 0; i < menu->ChordCount(); ++i) {
    const TChord notes = menu->ChordNotes(i);
    Mix(h, notes.size());
    for (std::int32_t note : notes)
      Mix(h, static_cast<std::size_t>(static_cast<std::uint32_t>(note)));
  }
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
  const auto at = [](std::int32_t i) { return static_cast<std::size_t>(i); };

  // Entries grouped by a hash of their menus, newest first within each group. A pass for a
  // reference looks only at the unnumbered entries of its own group, since menus with another
  // hash cannot be SameAs it. The first hash leaves out the notes; a group found to hold more
  // than one menu is split by the notes as well, so that many menus differing only in their
  // notes do not make every pass walk all of them.
  std::vector<std::size_t> keys(numbers.size());
  std::unordered_map<std::size_t, std::vector<std::int32_t>> groups;
  for (std::int32_t i = count - 1; i >= 0; --i) {
    keys[at(i)] = NamesHash(records.Items(i).Menu());
    groups[keys[at(i)]].push_back(i);
  }
  std::unordered_set<std::size_t> split;

  std::int32_t k = 1;
  for (std::int32_t ref = count - 1; ref >= 0; --ref) {
    if (numbers[at(ref)] != kNone) continue;
    const TTrainingMenu* refMenu = records.Items(ref).Menu();
    const std::size_t key = keys[at(ref)];
    std::vector<std::int32_t>& group = groups[key];
    std::erase_if(group, [&](std::int32_t i) {
      if (numbers[at(i)] == kNone && SameMenu(refMenu, records.Items(i).Menu())) numbers[at(i)] = k;
      return numbers[at(i)] != kNone;
    });
    if (!group.empty() && split.insert(key).second) {
      std::vector<std::int32_t> rest = std::move(group);
      groups.erase(key);
      for (std::int32_t i : rest) {
        std::size_t fine = key;
        Mix(fine, NotesHash(records.Items(i).Menu()));
        split.insert(fine);  // split once only, even should two menus share both hashes
        keys[at(i)] = fine;
        groups[fine].push_back(i);
      }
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
