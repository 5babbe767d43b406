/*
 * Keeps a chord menu as two parallel arrays, notes and names, and derives the numbered answers
 * from the names. AddChord and LoadFromStream change the arrays and drop the index of answers; the
 * next answer query rebuilds it through Answers, and later queries reuse it. Saving, comparing and
 * reading chords leave the index alone. Entry i of both arrays belongs to the same chord, so code
 * that changes one must change the other and reset the index.
 */
#include "TrainingMenu.h"

#include <cstring>

#include "Cp932.h"
#include "Errors.h"

namespace {

void CheckChordIndex(std::int32_t i, std::size_t count) {
  if (i < 0 || static_cast<std::size_t>(i) >= count) {
    throw ERangeError("和音の番号が範囲外です (" + std::to_string(i) + ")");
  }
}

}  // namespace

void TTrainingMenu::AddChord(std::span<const std::int32_t> notes, const std::string& name) {
  // The two arrays grow together or not at all.
  FAnswers.reset();
  Chords.emplace_back(notes.begin(), notes.end());
  try {
    ChordNames.push_back(name);
  } catch (...) {
    // Copying the name can throw when the notes are already in; without this, Chords would be one
    // longer than ChordNames.
    Chords.pop_back();
    throw;
  }
}

std::int32_t TTrainingMenu::ChordCount() const { return static_cast<std::int32_t>(Chords.size()); }

const std::string& TTrainingMenu::ChordName(std::int32_t i) const {
  // The reference points into ChordNames and is good only until the chords change.
  CheckChordIndex(i, ChordNames.size());
  return ChordNames[static_cast<std::size_t>(i)];
}

TChord TTrainingMenu::ChordNotes(std::int32_t i) const {
  CheckChordIndex(i, Chords.size());
  return Chords[static_cast<std::size_t>(i)];
}

const TAnswerIndex& TTrainingMenu::Answers() const {
  // This const method fills the index without a lock, so answer queries on one menu must not run
  // on two threads at once.
  if (!FAnswers) FAnswers = std::make_shared<const TAnswerIndex>(BuildAnswerIndex(ChordNames));
  return *FAnswers;
}

std::vector<std::int32_t> TTrainingMenu::AnswersOfChords() const { return Answers().Of; }

std::vector<std::string> TTrainingMenu::AnswerNames() const {
  const TAnswerIndex& answers = Answers();
  std::vector<std::string> names;
  names.reserve(answers.Introducers.size());
  for (const std::int32_t f : answers.Introducers)
    names.push_back(ChordNames[static_cast<std::size_t>(f)]);
  return names;
}

std::int32_t TTrainingMenu::AnswerCount() const {
  return static_cast<std::int32_t>(Answers().Introducers.size());
}

std::string TTrainingMenu::AnswerName(std::int32_t a) const {
  const TAnswerIndex& answers = Answers();
  if (a < 0 || static_cast<std::size_t>(a) >= answers.Introducers.size()) {
    throw ERangeError("答えの番号が範囲外です (" + std::to_string(a) + ")");
  }
  // An answer's text is the name of the chord that introduced it. Names X, X, Y give Of {0, 0, 1}
  // and Introducers {0, 2}, so answer 1 is read from chord 2.
  return ChordNames[static_cast<std::size_t>(answers.Introducers[static_cast<std::size_t>(a)])];
}

std::int32_t TTrainingMenu::AnswerOf(std::int32_t i) const {
  CheckChordIndex(i, Chords.size());
  return Answers().Of[static_cast<std::size_t>(i)];
}

TChord TTrainingMenu::PickChordOfAnswer(std::int32_t a, std::int32_t r) const {
  // Cast to unsigned, a negative r would turn into a huge number and still pick some chord.
  if (r < 0) throw ERangeError("和音を選ぶ数が負の値です (" + std::to_string(r) + ")");
  AnswerName(a);  // checks the answer index
  // The chord that introduced the answer carries its name, so there is at least one match.
  const std::vector<std::int32_t>& matches = Answers().ExactChords[static_cast<std::size_t>(a)];
  // With 3 matches, r = 7 gives 7 % 3 = 1, the second match.
  return Chords[static_cast<std::size_t>(matches[static_cast<std::size_t>(r) % matches.size()])];
}

bool TTrainingMenu::SameAs(const TTrainingMenu& other) const {
  if (!ExactNameMatch(Title, other.Title) || QuestionCount != other.QuestionCount) return false;
  if (Chords.size() != other.Chords.size()) return false;
  for (std::size_t i = 0; i < Chords.size(); ++i) {
    if (!ExactNameMatch(ChordNames[i], other.ChordNames[i]) || Chords[i] != other.Chords[i]) {
      return false;
    }
  }
  return true;
}

std::unique_ptr<TTrainingMenu> TTrainingMenu::Clone() const { return CloneThroughStream(*this); }

void TTrainingMenu::LoadFromStream(TStream& stream) {
  // Everything is read into locals first, so a failure leaves this menu as it was. No count is
  // trusted: the arrays grow only as chords and notes really arrive.
  const std::int32_t questionCount = stream.ReadInt32();
  std::string title = stream.ReadBytes("メニューの題名の長さ", kMaxTextBytes);
  const std::int32_t chordCount = stream.ReadCount("メニューの和音の数");
  std::vector<TChord> chords;
  std::vector<std::string> names;
  const auto declaredChords = static_cast<std::size_t>(chordCount);
  ReadItems(chordCount, "メニューの和音の数", [&] {
    const std::int32_t noteCount = stream.ReadCount("和音の音の数");
    // The product is 64-bit: 2^30 notes need 2^32 bytes, which would wrap to 0 in 32 bits and slip
    // past the check.
    stream.ExpectBytes(std::uint64_t{4} * static_cast<std::uint64_t>(noteCount), "和音の音の数",
                       noteCount);
    TChord notes;
    ReadItems(noteCount, "和音の音の数", [&] {
      MakeRoom(stream, notes, static_cast<std::size_t>(noteCount));
      notes.push_back(stream.ReadInt32());
    });
    std::string name = stream.ReadBytes("和音の名前の長さ", kMaxTextBytes);
    // Room first, so the two arrays grow together or not at all.
    MakeRoom(stream, chords, declaredChords);
    MakeRoom(stream, names, declaredChords);
    chords.push_back(std::move(notes));
    names.push_back(std::move(name));
  });
  QuestionCount = questionCount;
  Title = std::move(title);
  Chords = std::move(chords);
  ChordNames = std::move(names);
  // The old index describes the chords just replaced; kept, it could hand out chord numbers that
  // no longer exist.
  FAnswers.reset();
}

// A menu never filled writes 12 bytes: question count, title length and chord count, each 0.
void TTrainingMenu::SaveToStream(TStream& stream) const {
  stream.WriteInt32(QuestionCount);
  stream.WriteBytes(Title);
  stream.WriteInt32(ChordCount());
  for (std::size_t i = 0; i < Chords.size(); ++i) {
    stream.WriteInt32(static_cast<std::int32_t>(Chords[i].size()));
    for (const std::int32_t note : Chords[i]) stream.WriteInt32(note);
    stream.WriteBytes(ChordNames[i]);
  }
}

std::unique_ptr<TTrainingMenu> MakeDefaultMenu() {
  struct TDefaultChord {
    std::int32_t Notes[3];
    const char* Name;  // UTF-8 here; the menu keeps CP932
  };
  static constexpr TDefaultChord kChords[] = {
      {{60, 64, 67}, "ドミソ4"},   {{59, 62, 67}, "シレソ3"}, {{60, 65, 69}, "ドファラ4"},
      {{57, 60, 65}, "ラドファ3"}, {{62, 67, 71}, "レソシ4"}, {{64, 67, 72}, "ミソド4"},
  };
  auto menu = std::make_unique<TTrainingMenu>();
  menu->Title = Cp932FromUtf8("でふぉると 6");
  menu->QuestionCount = 30;
  // AddChord copies the notes into a vector of its own, so the menu keeps nothing of the static
  // table.
  for (const auto& chord : kChords) menu->AddChord(chord.Notes, Cp932FromUtf8(chord.Name));
  return menu;
}
