/*
 * Covers the text form of menus in both directions: a line is parsed into notes and a name, a
 * chord is formatted back into a line, and whole menus are built from a question count, a title
 * and lines. The library works on CP932 bytes while the expectations are written in UTF-8, so the
 * tests convert at the border. Formatting and parsing are checked against each other, since text
 * written from a menu must build the same menu again.
 */
#include "MenuText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cp932.h"
#include "Errors.h"
#include "TrainingMenu.h"

namespace {

struct TLineCase {
  std::string Line;  // UTF-8 here, read as CP932 bytes
  TChord Notes;
  std::string Name;  // UTF-8
  // True only when the line gave both notes and a name; either one alone makes no chord.
  bool Chord;
};

// Must stay in the same namespace as TLineCase, or GoogleTest's lookup will not find it.
void PrintTo(const TLineCase& c, std::ostream* os) { *os << '"' << c.Line << '"'; }

class MenuLineGrammar : public ::testing::TestWithParam<TLineCase> {};

TEST_P(MenuLineGrammar, ReadsNotesAndName) {
  const TLineCase& c = GetParam();
  const TMenuLine parsed = ParseMenuLine(Cp932FromUtf8(c.Line));
  EXPECT_EQ(parsed.Notes, c.Notes);
  EXPECT_EQ(Utf8FromCp932(parsed.Name), c.Name);
  EXPECT_EQ(parsed.IsChord(), c.Chord);
}

// Spaces, commas and colons separate notes in any mix, and the name starts at the first character
// that is neither a digit nor a separator. So "60-64-67 x" gives note 60 and the name "-64-67 x",
// while in "60 67 : 5度" the 5 is still read as a note and only "度" is left as the name.
INSTANTIATE_TEST_SUITE_P(
    WorkedLines, MenuLineGrammar,
    ::testing::Values(TLineCase{"60, 64, 67 : ドミソ4", {60, 64, 67}, "ドミソ4", true},
                      TLineCase{"59 62 67 シレソ3", {59, 62, 67}, "シレソ3", true},
                      TLineCase{":60,,64::67:C", {60, 64, 67}, "C", true},
                      TLineCase{"60,64,67ドミソ4", {60, 64, 67}, "ドミソ4", true},
                      TLineCase{"60-64-67 x", {60}, "-64-67 x", true},
                      TLineCase{"60 67 : 5度", {60, 67, 5}, "度", true},
                      TLineCase{"060, 200 : x", {60, 200}, "x", true},
                      TLineCase{"60, 64, 67", {60, 64, 67}, "", false},
                      TLineCase{"60, 64, 67 : ", {60, 64, 67}, "", false},
                      TLineCase{"ドミソ4", {}, "ドミソ4", false}, TLineCase{"    ", {}, "", false},
                      TLineCase{"", {}, "", false},
                      // Spaces at the end of a name are part of it.
                      TLineCase{"48 : ド  ", {48}, "ド  ", true},
                      // The largest 32-bit value, also behind leading zeros.
                      TLineCase{"2147483647 : x", {2147483647}, "x", true},
                      TLineCase{"000000000002147483647:y", {2147483647}, "y", true},
                      // Half-width katakana are single bytes, never separators.
                      TLineCase{"60 ﾄﾞ", {60}, "ﾄﾞ", true}));

// The digits are converted as one number and neither clamped nor wrapped: 2147483648 is one past
// the largest value. The second line shows that a later note fails the line just as the first
// does.
TEST(MenuLineGrammar, ADigitRunBeyond32BitsFailsTheConversion) {
  EXPECT_THROW(ParseMenuLine("2147483648 : x"), EConvertError);
  EXPECT_THROW(ParseMenuLine("60, 99999999999999999999999999 : x"), EConvertError);
}

// A position counts as double-byte only if a lead byte, 81 to 9F or E0 to FC, is followed by a
// trail byte within 40 to FC. The cases sit on both sides of those bounds. A position past the
// end, as 5 in "a", counts as single.
TEST(IsSingleByteChar, RecognisesCp932LeadBytes) {
  struct TCase {
    std::string Text;
    std::size_t Pos;
    bool Single;
  };
  const std::vector<TCase> cases = {
      {"\x83\x68", 0, false},                         // ド
      {"\x83\x68", 1, true},                          // its trail byte on its own
      {"\x81\x40", 0, false},                         // lowest trail byte
      {"\x9F\xFC", 0, false},                         // highest lead and trail of the first range
      {"\xE0\x40", 0, false},                         // second lead range
      {"\xFC\xFC", 0, false}, {"\x81\x3F", 0, true},  // trail byte too low
      {"\x81\xFD", 0, true},                          // trail byte too high
      {"\x80\x40", 0, true},                          // below the lead ranges
      {"\xA0\x40", 0, true},                          // between them
      {"\xDF\x40", 0, true},                          // half-width katakana
      {"\xFD\x40", 0, true},                          // above them
      {"\x81", 0, true},                              // lead byte at the end of the line
      {"a", 0, true},         {"a", 5, true},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsSingleByteChar(c.Text, c.Pos), c.Single) << c.Pos;
}

// Pins the exact layout: notes joined by a comma and a space, then " : " and the name.
TEST(FormatMenuLine, WritesTheDefaultMenusSixLines) {
  const auto menu = MakeDefaultMenu();
  const std::vector<std::string> expected = {"60, 64, 67 : ドミソ4",   "59, 62, 67 : シレソ3",
                                             "60, 65, 69 : ドファラ4", "57, 60, 65 : ラドファ3",
                                             "62, 67, 71 : レソシ4",   "64, 67, 72 : ミソド4"};
  ASSERT_EQ(menu->ChordCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Utf8FromCp932(FormatMenuLine(*menu, i)), expected[i]);
}

// The names are chosen to be awkward: one ends in a space and one holds a colon. Both survive
// because separators are skipped only before the name starts; from there on the rest of the line
// is taken as it is.
TEST(FormatMenuLine, ReadsBackAsTheSameChord) {
  TTrainingMenu menu;
  menu.AddChord(std::vector<std::int32_t>{0, 127, 2147483647}, Cp932FromUtf8("名前 x "));
  menu.AddChord(std::vector<std::int32_t>{60}, "C");
  menu.AddChord(std::vector<std::int32_t>{60, 64}, Cp932FromUtf8("ド:ミ"));
  EXPECT_EQ(Utf8FromCp932(FormatMenuLine(menu, 0)), "0, 127, 2147483647 : 名前 x ");
  for (int i = 0; i < menu.ChordCount(); ++i) {
    const TMenuLine back = ParseMenuLine(FormatMenuLine(menu, i));
    EXPECT_EQ(back.Notes, menu.ChordNotes(i)) << i;
    EXPECT_EQ(back.Name, menu.ChordName(i)) << i;
  }
}

// Converts test lines to CP932, the encoding in which the menu builder takes its lines.
std::vector<std::string> Cp932Lines(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& line : utf8) out.push_back(Cp932FromUtf8(line));
  return out;
}

// SameAs is asked in both directions, so a comparison that overlooked something on one side would
// still show up.
TEST(BuildMenuFromText, TheDefaultMenusTextBuildsTheSameMenu) {
  const auto source = MakeDefaultMenu();
  std::vector<std::string> lines;
  for (int i = 0; i < source->ChordCount(); ++i) lines.push_back(FormatMenuLine(*source, i));
  const auto built = BuildMenuFromText("30", source->Title, lines);
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(source->SameAs(*built));
  EXPECT_TRUE(built->SameAs(*source));
}

// Only the first line has both notes and a name. The others are left out without an error, and the
// title keeps its line break. The count " 12" shows that a leading space is accepted.
TEST(BuildMenuFromText, SkipsLinesWithoutAChord) {
  const auto menu =
      BuildMenuFromText(" 12", Cp932FromUtf8("一行目\r\n二行目"),
                        Cp932Lines({"60, 64, 67 : ドミソ4", "", "60, 64, 67", "ドミソ4", "   "}));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->QuestionCount, 12);
  EXPECT_EQ(Utf8FromCp932(menu->Title), "一行目\r\n二行目");
  ASSERT_EQ(menu->ChordCount(), 1);
  EXPECT_EQ(menu->ChordNotes(0), (TChord{60, 64, 67}));
  EXPECT_EQ(Utf8FromCp932(menu->ChordName(0)), "ドミソ4");
}

// A null result, not an exception, tells the caller that no line held a chord; this covers text
// without notes as well as an empty list.
TEST(BuildMenuFromText, NoChordGivesNoMenu) {
  EXPECT_EQ(BuildMenuFromText("30", "t", Cp932Lines({"ドミソ4"})), nullptr);
  EXPECT_EQ(BuildMenuFromText("30", "t", {}), nullptr);
}

// The count follows the same rules as other integer texts, so "$10" is hexadecimal 16. Zero and
// negative counts are kept as given, while text that is no number throws.
TEST(BuildMenuFromText, QuestionCountGoesThroughTheIntegerConversion) {
  const std::vector<std::string> lines = Cp932Lines({"60, 64, 67 : ドミソ4"});
  EXPECT_EQ(BuildMenuFromText("$10", "t", lines)->QuestionCount, 16);
  EXPECT_EQ(BuildMenuFromText("-3", "t", lines)->QuestionCount, -3);
  EXPECT_EQ(BuildMenuFromText("0", "t", lines)->QuestionCount, 0);
  for (const char* bad : {"", "abc", "30x", "2147483648", "Edit2"})
    EXPECT_THROW(BuildMenuFromText(bad, "t", lines), EConvertError) << bad;
}

// 4294967356 is 2 to the 32nd plus 60, so a conversion that wrapped would quietly turn it into the
// valid note 60. The good line before it does not save the menu.
TEST(BuildMenuFromText, AnOverflowingNoteFailsWhateverTheOtherLines) {
  EXPECT_THROW(
      BuildMenuFromText("30", "t", Cp932Lines({"60, 64, 67 : ドミソ4", "60, 4294967356 : x"})),
      EConvertError);
}

// Both chords stay in the menu, but they share one answer, which keeps the spelling met first.
TEST(BuildMenuFromText, NamesDifferingInCaseAreOneAnswer) {
  const auto menu = BuildMenuFromText("30", "t", {"60 : C4", "72 : c4"});
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->ChordCount(), 2);
  EXPECT_EQ(menu->AnswerCount(), 1);
  EXPECT_EQ(menu->AnswerName(0), "C4");
}

}  // namespace

// The editor makes no menu that menus.dat could not take back: a title or name beyond
// kMaxTextBytes is refused with a message, one at the limit is taken.
TEST(BuildMenuFromText, TextsBeyondWhatAMenuMayHoldAreRefused) {
  // The limit counts bytes; the ASCII letters used here take one byte each in CP932.
  const std::size_t most = TTrainingMenu::kMaxTextBytes;
  const std::string atLimit(most, 'n');
  // The whole line is longer than the limit because of "60 : ", yet it is taken: only the name is
  // measured.
  const auto menu = BuildMenuFromText("30", std::string(most, 't'), {"60 : " + atLimit});
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->ChordName(0), atLimit);
  try {
    BuildMenuFromText("30", std::string(most + 1, 't'), {"60 : C"});
    FAIL();
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "メニューの題名が長すぎます (4096 バイトまで)");
  }
  try {
    // The second name is one byte too long, and it fails the whole build even though the first
    // line is a valid chord.
    BuildMenuFromText("30", "t", {"60 : C", "62 : " + atLimit + "n"});
    FAIL();
  } catch (const ERangeError& e) {
    EXPECT_STREQ(e.what(), "和音の名前が長すぎます (4096 バイトまで)");
  }
}
