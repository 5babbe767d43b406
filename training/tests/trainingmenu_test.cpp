/*
 * Pins down how TTrainingMenu stores chords, derives its answers from the chord names, picks a
 * chord for an answer and goes to and from a stream. The tests build menus with MenuOf or
 * MakeDefaultMenu and check either the accessors or the bytes from StreamForm, so a change in
 * field order or name encoding shows as a byte difference. The last part feeds LoadFromStream
 * payloads with bad counts and matches the error text.
 */
#include "TrainingMenu.h"

#include <gtest/gtest.h>

#include "Errors.h"
#include "TestSupport.h"

namespace {

// Expected stream of MakeDefaultMenu: question count, title length and bytes, chord count, then
// for each chord its note count, notes, name length and name. Lengths count bytes, not characters.
const TBytes kDefaultMenuBytes = HexBytes(
    "1E000000 0C000000 82C582D382A782E982C62036 06000000"
    "03000000 3C000000 40000000 43000000 07000000 8368837E835C34"
    "03000000 3B000000 3E000000 43000000 07000000 8356838C835C33"
    "03000000 3C000000 41000000 45000000 09000000 8368837483408389 34"
    "03000000 39000000 3C000000 41000000 09000000 8389836883748340 33"
    "03000000 3E000000 43000000 47000000 07000000 838C835C835634"
    "03000000 40000000 43000000 48000000 07000000 837E835C836834");

TBytes StreamForm(const TTrainingMenu& menu) {
  TMemoryStream s;
  menu.SaveToStream(s);
  return s.Data();
}

// Titles and names are written here as UTF-8 and pass through Sj because the menu holds CP932
// text. Chords are added in list order, which fixes their indices and the order of the answers.
TTrainingMenu MenuOf(std::initializer_list<std::pair<TChord, const char*>> chords,
                     const char* title = "t", std::int32_t questions = 4) {
  TTrainingMenu m;
  m.Title = Sj(title);
  m.QuestionCount = questions;
  for (const auto& [notes, name] : chords) m.AddChord(notes, Sj(name));
  return m;
}

}  // namespace

TEST(TrainingMenuTest, DefaultMenuStreamFormIsThe190Bytes) {
  const auto menu = MakeDefaultMenu();
  ASSERT_EQ(kDefaultMenuBytes.size(), 190u);
  EXPECT_EQ(StreamForm(*menu), kDefaultMenuBytes);
  EXPECT_EQ(menu->AnswerCount(), 6);
  // Six different names give six answers numbered by first appearance, so chord index and answer
  // index agree here.
  for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(menu->AnswerOf(i), i);
  EXPECT_EQ(Utf8FromCp932(menu->AnswerName(5)), "ミソド4");
}

TEST(TrainingMenuTest, NewMenuIsEmpty) {
  TTrainingMenu m;
  EXPECT_EQ(m.Title, "");
  EXPECT_EQ(m.QuestionCount, 0);
  EXPECT_EQ(m.ChordCount(), 0);
  EXPECT_EQ(m.AnswerCount(), 0);
  EXPECT_THROW(m.AnswerName(0), ERangeError);
}

TEST(TrainingMenuTest, MenuWithoutChordsEndsAfterChordCount) {
  TTrainingMenu m;
  m.Title = "abc";
  EXPECT_EQ(StreamForm(m), TPayload().I32(0).Text("abc").I32(0).Bytes());
  // Three 4-byte integers (question count, title length, chord count) make the 12, and the title
  // adds 3.
  EXPECT_EQ(StreamForm(m).size(), 12u + 3u);
}

TEST(TrainingMenuTest, SharedNameIsOneAnswerWithVoicings) {
  const auto m =
      MenuOf({{{60, 64, 67}, "ドミソ4"}, {{64, 67, 72}, "ドミソ4"}, {{60, 65, 69}, "ドファラ4"}});
  EXPECT_EQ(m.AnswerCount(), 2);
  EXPECT_EQ(m.AnswerOf(0), 0);
  EXPECT_EQ(m.AnswerOf(1), 0);
  EXPECT_EQ(m.AnswerOf(2), 1);
  EXPECT_EQ(m.AnswersOfChords(), (std::vector<std::int32_t>{0, 0, 1}));
  // Answer 0 has two voicings and r selects by remainder: r = 3 gives 3 % 2 = 1, hence {64, 67,
  // 72}.
  for (std::int32_t r = 0; r < 6; ++r) {
    EXPECT_EQ(m.PickChordOfAnswer(0, r), (r % 2 == 0 ? TChord{60, 64, 67} : TChord{64, 67, 72}));
  }
  EXPECT_EQ(m.PickChordOfAnswer(1, 7), (TChord{60, 65, 69}));
}

TEST(TrainingMenuTest, CaseVariantsAreOneAnswerButNeverPicked) {
  const auto m = MenuOf({{{60}, "C4"}, {{72}, "c4"}});
  EXPECT_EQ(m.AnswerCount(), 1);
  EXPECT_EQ(m.AnswerOf(0), 0);
  EXPECT_EQ(m.AnswerOf(1), 0);
  EXPECT_EQ(m.AnswerName(0), "C4");
  // An odd r would reach {72} if picking used the grouping that AnswerOf reports. It stays on
  // {60}, so the two methods must not be made to share one name comparison.
  for (std::int32_t r = 0; r < 5; ++r) EXPECT_EQ(m.PickChordOfAnswer(0, r), TChord{60});
}

TEST(TrainingMenuTest, WidthVariantsAreTwoAnswers) {
  // Half-width and full-width letters stay apart, while the two full-width names differ only in
  // case and fold together. The spelling added first becomes the answer's name.
  const auto m = MenuOf({{{60}, "C4"}, {{72}, "Ｃ４"}, {{74}, "ｃ４"}});
  EXPECT_EQ(m.AnswerCount(), 2);
  EXPECT_EQ(m.AnswersOfChords(), (std::vector<std::int32_t>{0, 1, 1}));
  EXPECT_EQ(m.AnswerName(1), Sj("Ｃ４"));
  EXPECT_EQ(m.AnswerNames(), (std::vector<std::string>{"C4", Sj("Ｃ４")}));
}

TEST(TrainingMenuTest, AnswersFollowTheCurrentChords) {
  auto m = MenuOf({{{60}, "A"}});
  // Asking before the second AddChord matters: an answer list cached by this call would still say
  // 1 afterwards.
  EXPECT_EQ(m.AnswerCount(), 1);
  m.AddChord(TChord{62}, "B");
  EXPECT_EQ(m.AnswerCount(), 2);
  EXPECT_EQ(m.AnswerName(1), "B");
}

TEST(TrainingMenuTest, BadIndicesThrowRangeErrors) {
  // With one chord, 0 is the sole valid index for chords and answers alike. The second argument of
  // PickChordOfAnswer may exceed the number of voicings but may not be negative.
  const auto m = MenuOf({{{60}, "A"}});
  EXPECT_THROW(m.AnswerName(1), ERangeError);
  EXPECT_THROW(m.AnswerName(-1), ERangeError);
  EXPECT_THROW(m.PickChordOfAnswer(1, 0), ERangeError);
  EXPECT_THROW(m.PickChordOfAnswer(0, -1), ERangeError);
  EXPECT_THROW(m.ChordName(1), ERangeError);
  EXPECT_THROW(m.ChordNotes(-1), ERangeError);
  EXPECT_THROW(m.AnswerOf(1), ERangeError);
}

TEST(TrainingMenuTest, ChordNotesIsACopy) {
  auto m = MenuOf({{{60, 64}, "A"}});
  TChord notes = m.ChordNotes(0);
  notes.push_back(1);
  EXPECT_EQ(m.ChordNotes(0), (TChord{60, 64}));
}

TEST(TrainingMenuTest, SavedAndReadBackAndClonedAreSameAs) {
  const auto source = MakeDefaultMenu();
  TMemoryStream s;
  source->SaveToStream(s);
  s.WriteInt32(77);  // what follows the menu stays unread
  s.Rewind();
  TTrainingMenu read;
  read.LoadFromStream(s);
  EXPECT_TRUE(read.SameAs(*source));
  EXPECT_EQ(s.ReadInt32(), 77);

  // Changing the clone's chords and title must leave the source's bytes as they were, so Clone
  // cannot share the chord list.
  auto clone = source->Clone();
  EXPECT_TRUE(clone->SameAs(*source));
  clone->AddChord(TChord{1}, "x");
  clone->Title = "changed";
  EXPECT_FALSE(clone->SameAs(*source));
  EXPECT_EQ(StreamForm(*source), kDefaultMenuBytes);
}

TEST(TrainingMenuTest, SameAsComparesEveryField) {
  const auto base = MenuOf({{{60, 64, 67}, "C"}}, "Title", 10);
  const TTrainingMenu differing[] = {
      MenuOf({{{60, 64, 67}, "C"}}, "title", 10),              // title case
      MenuOf({{{60, 64, 67}, "C"}}, "Title", 11),              // question count
      MenuOf({{{60, 64, 67}, "c"}}, "Title", 10),              // name case
      MenuOf({{{60, 64}, "C"}}, "Title", 10),                  // fewer notes
      MenuOf({{{60, 64, 68}, "C"}}, "Title", 10),              // one note
      MenuOf({{{60, 64, 67}, "C"}, {{1}, "D"}}, "Title", 10),  // more chords
  };
  for (const auto& other : differing) {
    EXPECT_FALSE(base.SameAs(other));
    // Compared both ways because a loop over one side's notes or chords alone would miss extras on
    // the other: {60, 64} is a prefix of {60, 64, 67}.
    EXPECT_FALSE(other.SameAs(base));
  }
  EXPECT_TRUE(base.SameAs(MenuOf({{{60, 64, 67}, "C"}}, "Title", 10)));
}

TEST(TrainingMenuTest, StreamEndingInsideAChordBlockIsAReadError) {
  TBytes bytes = kDefaultMenuBytes;
  bytes.resize(60);
  TMemoryStream s(bytes);
  TTrainingMenu m;
  // The title lies before the cut, so a loader that assigned fields as it read them would have
  // overwritten this value by the time it throws.
  m.Title = "kept";
  EXPECT_THROW(m.LoadFromStream(s), EReadError);
  // A failed read leaves the menu as it was.
  EXPECT_EQ(m.Title, "kept");
  EXPECT_EQ(m.ChordCount(), 0);
}

// Case becomes the test name's suffix, so it must be unique and hold only letters and digits.
// Message is a fragment of the expected error text, not the whole of it.
struct THostileMenu {
  const char* Case;
  TBytes Bytes;
  const char* Message;
};
TONFALO_PRINT_CASE(THostileMenu)

class HostileMenuTest : public ::testing::TestWithParam<THostileMenu> {};

TEST_P(HostileMenuTest, RefusedBeforeAllocating) {
  TMemoryStream s(GetParam().Bytes);
  TTrainingMenu m;
  try {
    m.LoadFromStream(s);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().Message), std::string::npos) << e.what();
  }
}

// The fields before the bad count are valid, so loading gets as far as the check under test.
// HugeNotes needs a check that cannot overflow: 0x40000000 notes of 4 bytes are 2^32 bytes, which
// wraps to 0 in 32 bits and would pass as fitting the 4 bytes left.
INSTANTIATE_TEST_SUITE_P(
    Counts, HostileMenuTest,
    ::testing::Values(
        THostileMenu{"NegativeTitle", TPayload().I32(1).I32(-1).Bytes(), "題名の長さが負の値"},
        THostileMenu{"HugeTitle", TPayload().I32(1).I32(0x7FFFFFFF).Bytes(), "題名の長さ"},
        THostileMenu{"NegativeChords", TPayload().I32(1).Text("").I32(-5).Bytes(),
                     "和音の数が負の値"},
        THostileMenu{"HugeChords", TPayload().I32(1).Text("").I32(2000000000).Bytes(), "和音の数"},
        THostileMenu{"HugeNotes", TPayload().I32(1).Text("").I32(1).I32(0x40000000).I32(0).Bytes(),
                     "音の数"},
        THostileMenu{"NegativeName", TPayload().I32(1).Text("").I32(1).I32(0).I32(-2).Bytes(),
                     "名前の長さが負の値"},
        THostileMenu{"HugeName",
                     TPayload().I32(1).Text("").I32(1).I32(0).I32(100).Raw({'a'}).Bytes(),
                     "名前の長さ"}),
    [](const auto& info) { return std::string(info.param.Case); });
