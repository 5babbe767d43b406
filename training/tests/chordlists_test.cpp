/*
 * Compares generated note and chord lists with expected lines, some written out in full and some
 * rebuilt here from intervals. The generators return CP932 text, so their results pass through
 * Utf8 before they meet the UTF-8 literals, while lines handed to the menu parser are converted
 * the other way. Notes are semitone numbers, named through kNames by their remainder modulo 12.
 * The last tests push MajorChordLines to both ends of the 32-bit range and compute their own notes
 * in long long, so that an expected value cannot overflow.
 */
#include "ChordLists.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Cp932.h"
#include "Errors.h"
#include "MenuText.h"

namespace {

// Indexed by pitch class, the note number modulo 12, with ド at 0. Note 51 gives 51 % 12 = 3, which
// is ミ♭. The order must not change, since the tests index it directly.
const std::array<std::string, 12> kNames = {"ド",    "ド♯", "レ",  "ミ♭", "ミ",  "ファ",
                                            "ファ♯", "ソ",  "ソ♯", "ラ",  "シ♭", "シ"};

// Converts line by line and keeps the order, so an index into the result is the same index into
// the generator's list.
std::vector<std::string> Utf8(const std::vector<std::string>& cp932) {
  std::vector<std::string> out;
  for (const std::string& line : cp932) out.push_back(Utf8FromCp932(line));
  return out;
}

std::string Triad(int a, int b, int c, const std::string& name) {
  return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ": " + name;
}

// C++ gives a remainder the sign of the dividend, so -3 % 12 is -3 and has to become 9 before it
// can index a table of names. A divisor of zero must throw, as dividing by it would be undefined.
TEST(PositiveMod, WrapsNegativeValuesIntoTheDivisorRange) {
  EXPECT_EQ(PositiveMod(-3, 12), 9);
  EXPECT_EQ(PositiveMod(25, 12), 1);
  EXPECT_EQ(PositiveMod(0, 12), 0);
  EXPECT_EQ(PositiveMod(-12, 12), 0);
  EXPECT_EQ(PositiveMod(-13, 12), 11);
  // Adding 12 until non-negative from INT32_MIN ends on the same residue as the true modulus.
  EXPECT_EQ(PositiveMod(std::numeric_limits<std::int32_t>::min(), 12), 4);
  // 2147483647 = 12 * 178956970 + 7. An implementation that adds the divisor before taking the
  // remainder would overflow here.
  EXPECT_EQ(PositiveMod(std::numeric_limits<std::int32_t>::max(), 12), 7);
  EXPECT_THROW(PositiveMod(5, 0), ERangeError);
}

TEST(SingleNoteLines, ListsThe36NotesFrom48To83) {
  const auto lines = Utf8(SingleNoteLines());
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines.front(), "48 : ド");
  EXPECT_EQ(lines[1], "49 : ド♯");
  EXPECT_EQ(lines[3], "51 : ミ♭");
  EXPECT_EQ(lines.back(), "83 : シ");
  // 48 is a multiple of 12, so i % 12 is already the pitch class of note 48 + i.
  for (int i = 0; i < 36; ++i) EXPECT_EQ(lines[i], std::to_string(48 + i) + " : " + kNames[i % 12]);
  EXPECT_EQ(SingleNoteLines(), SingleNoteLines());
}

// Head and Last are literal lines, so they catch a mistake that the interval loop in the test
// might share with the generator.
struct TTriadCase {
  bool FromTop;
  std::vector<std::string> Head;
  std::string Last;
};

class TriadLinesTest : public ::testing::TestWithParam<TTriadCase> {};

// 36 notes times 8 interval pairs make 288 lines, with all pairs of one note listed before the
// next note. The name is that of the starting note n in both directions, even when n is the top of
// the chord.
TEST_P(TriadLinesTest, ListsEightTriadsPerNote) {
  const TTriadCase& c = GetParam();
  const auto lines = Utf8(TriadLines(c.FromTop));
  ASSERT_EQ(lines.size(), 288u);
  for (std::size_t i = 0; i < c.Head.size(); ++i) EXPECT_EQ(lines[i], c.Head[i]) << i;
  EXPECT_EQ(lines.back(), c.Last);
  // The sign turns the same intervals downwards or upwards: for n = 48 and the pair {3, 7}, -1
  // gives 48, 45, 41 and +1 gives 48, 51, 55.
  const int d = c.FromTop ? -1 : 1;
  const std::array<std::array<int, 2>, 8> pairs = {
      {{3, 7}, {4, 9}, {5, 8}, {3, 8}, {4, 7}, {5, 9}, {3, 6}, {4, 8}}};
  std::size_t k = 0;
  for (int n = 48; n <= 83; ++n)
    for (const auto& p : pairs)
      EXPECT_EQ(lines[k++], Triad(n, n + d * p[0], n + d * p[1], kNames[n % 12]));
}

INSTANTIATE_TEST_SUITE_P(BothDirections, TriadLinesTest,
                         ::testing::Values(TTriadCase{true,
                                                      {"48, 45, 41: ド", "48, 44, 39: ド",
                                                       "48, 43, 40: ド", "48, 45, 40: ド"},
                                                      "83, 79, 75: シ"},
                                           TTriadCase{false,
                                                      {"48, 51, 55: ド", "48, 52, 57: ド",
                                                       "48, 53, 56: ド"},
                                                      "83, 87, 91: シ"}));

// Each line is a three-note voicing followed by the same voicing 12 higher, as in 48, 52, 55 and
// 60, 64, 67. The label names the root, which need not be the lowest note: F starts on 48, a ド.
TEST(StudyChordLines, ListsTheSevenStudyRoots) {
  EXPECT_EQ(Utf8(StudyChordLines()), (std::vector<std::string>{
                                         "48, 52, 55, 60, 64, 67: C",
                                         "50, 54, 57, 62, 66, 69: D",
                                         "52, 56, 59, 64, 68, 71: E",
                                         "48, 53, 57, 60, 65, 69: F",
                                         "50, 55, 59, 62, 67, 71: G",
                                         "49, 52, 57, 61, 64, 69: A",
                                         "50, 53, 58, 62, 65, 70: Bb",
                                     }));
}

// The name spells the chord from its lowest note up, while the numbers start with the root in
// every voicing. So 60, 55, 52 is called ミソド, because 52 is ミ, 55 is ソ and 60 is ド.
TEST(InversionLines, ListsFiftyLinesInTriadAndInversionOrder) {
  const auto lines = Utf8(InversionLines());
  const std::vector<std::string> expected = {
      // ド: root position, first and second inversion
      "48, 52, 55: ドミソ",
      "60, 64, 67: ドミソ",
      "72, 76, 79: ドミソ",
      "60, 55, 52: ミソド",
      "72, 67, 64: ミソド",
      "84, 79, 76: ミソド",
      "48, 52, 43: ソドミ",
      "60, 64, 55: ソドミ",
      "72, 76, 67: ソドミ",
      "84, 88, 79: ソドミ",
      // ファ
      "53, 57, 60: ファラド",
      "65, 69, 72: ファラド",
      "77, 81, 84: ファラド",
      "53, 48, 45: ラドファ",
      "65, 60, 57: ラドファ",
      "77, 72, 69: ラドファ",
      "89, 84, 81: ラドファ",
      "53, 57, 48: ドファラ",
      "65, 69, 60: ドファラ",
      "77, 81, 72: ドファラ",
      "89, 93, 84: ドファラ",
      // ソ
      "43, 47, 50: ソシレ",
      "55, 59, 62: ソシレ",
      "67, 71, 74: ソシレ",
      "79, 83, 86: ソシレ",
      "55, 50, 47: シレソ",
      "67, 62, 59: シレソ",
      "79, 74, 71: シレソ",
      "55, 59, 50: レソシ",
      "67, 71, 62: レソシ",
      "79, 83, 74: レソシ",
      // ソ♯
      "44, 48, 51: ソ♯ドミ♭",
      "56, 60, 63: ソ♯ドミ♭",
      "68, 72, 75: ソ♯ドミ♭",
      "80, 84, 87: ソ♯ドミ♭",
      "56, 51, 48: ドミ♭ソ♯",
      "68, 63, 60: ドミ♭ソ♯",
      "80, 75, 72: ドミ♭ソ♯",
      "56, 60, 51: ミ♭ソ♯ド",
      "68, 72, 63: ミ♭ソ♯ド",
      "80, 84, 75: ミ♭ソ♯ド",
      // レ
      "50, 54, 57: レファ♯ラ",
      "62, 66, 69: レファ♯ラ",
      "74, 78, 81: レファ♯ラ",
      "50, 45, 42: ファ♯ラレ",
      "62, 57, 54: ファ♯ラレ",
      "74, 69, 66: ファ♯ラレ",
      "86, 81, 78: ファ♯ラレ",
      "50, 54, 45: ラレファ♯",
      "62, 66, 57: ラレファ♯",
      "74, 78, 69: ラレファ♯",
      "86, 90, 81: ラレファ♯",
  };
  // The table above also names lines that fall outside 43..90; only those inside stay.
  std::vector<std::string> inside;
  // Two of the 52 lines drop out: 89, 93, 84 because 93 is above 90, and 50, 45, 42 because 42 is
  // below 43. A line goes as a whole as soon as one of its notes is outside.
  for (const std::string& line : expected) {
    const TMenuLine parsed = ParseMenuLine(Cp932FromUtf8(line));
    bool ok = true;
    for (int note : parsed.Notes) ok = ok && note >= 43 && note <= 90;
    if (ok) inside.push_back(line);
  }
  ASSERT_EQ(inside.size(), 50u);
  EXPECT_EQ(lines, inside);
  // Ten lines remain for each of the first three triads and four root positions of ソ♯ follow, so
  // index 34 is the first inversion that comes after them.
  EXPECT_EQ(lines[34], "56, 51, 48: ドミ♭ソ♯");
  EXPECT_EQ(lines.back(), "86, 90, 81: ラレファ♯");
}

// For a root r the order is r, r+4, r+7, then r-8, r-5, r, then r-5, r, r+4, and a voicing that
// leaves the range is skipped. Root 48 loses 40, 43, 48, and root 84 loses 84, 88, 91.
const std::vector<std::string> kMajorFrom43To90 = {
    "48, 52, 55: ドミソ", "43, 48, 52: ソドミ", "60, 64, 67: ドミソ", "52, 55, 60: ミソド",
    "55, 60, 64: ソドミ", "72, 76, 79: ドミソ", "64, 67, 72: ミソド", "67, 72, 76: ソドミ",
    "76, 79, 84: ミソド", "79, 84, 88: ソドミ"};

TEST(MajorChordLines, ListsTheTenLinesFrom43To90) {
  EXPECT_EQ(Utf8(MajorChordLines(43, 90, 0)), kMajorFrom43To90);
  // Roots below 43 - 12 are raised by octaves, so these roots give the same list.
  for (int root : {12, 24, 36, 48})
    EXPECT_EQ(Utf8(MajorChordLines(43, 90, root)), kMajorFrom43To90) << root;
}

// Starting at 60 loses the two lines built on root 48. Notes below 60 still appear, since the
// voicings of root 60 reach down to 52.
TEST(MajorChordLines, ARootAboveTheLowestNoteIsNeverLowered) {
  const std::vector<std::string> expected(kMajorFrom43To90.begin() + 2, kMajorFrom43To90.end());
  EXPECT_EQ(Utf8(MajorChordLines(43, 90, 60)), expected);
}

// The root -3 climbs by octaves to 33, where no voicing fits above 43. The first line therefore
// comes from 45, whose pitch class 9 is ラ.
TEST(MajorChordLines, NamesNotesBelowZeroByTheirPitchClass) {
  const auto lines = Utf8(MajorChordLines(43, 90, -3));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "45, 49, 52: ラド♯ミ");
  // The root -36 lies below -20 - 12 and is raised to -24.
  const auto negative = Utf8(MajorChordLines(-20, -5, -36));
  // Root -24 yields nothing, as even its root position starts below -20. All three lines come from
  // root -12, whose voicings lie between -20 and -5.
  EXPECT_EQ(negative, (std::vector<std::string>{"-12, -8, -5: ドミソ", "-20, -17, -12: ミソド",
                                                "-17, -12, -8: ソドミ"}));
}

// Reversed limits mean an empty range: they are not swapped and do not throw.
TEST(MajorChordLines, LowestAboveHighestGivesNothing) {
  EXPECT_TRUE(MajorChordLines(90, 43, 0).empty());
}

// The three notes of a generated line, read back as signed numbers.
std::array<long long, 3> NotesOf(const std::string& line) {
  std::array<long long, 3> notes{};
  // sscanf returns the number of values converted, so anything but 3 marks a malformed line. Notes
  // that were not read stay 0.
  EXPECT_EQ(std::sscanf(line.c_str(), "%lld, %lld, %lld:", &notes[0], &notes[1], &notes[2]), 3)
      << line;
  return notes;
}

// PositiveMod keeps the index within 0 to 11 for negative notes too. The arguments must fit in 32
// bits because of the casts.
std::string MajorName(long long a, long long b, long long c) {
  return kNames[PositiveMod(static_cast<std::int32_t>(a), 12)] +
         kNames[PositiveMod(static_cast<std::int32_t>(b), 12)] +
         kNames[PositiveMod(static_cast<std::int32_t>(c), 12)];
}

// Runs all 125 combinations of the five values. A loop whose root wrapped past the end of the type
// might never finish or might print notes outside the limits, hence the checks on size and range.
TEST(MajorChordLines, EndsForLimitsAtTheEndsOfTheIntegerRange) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::array<std::int32_t, 5> values = {kMin, kMin + 5, 0, kMax - 5, kMax};
  for (std::int32_t low : values)
    for (std::int32_t high : values)
      for (std::int32_t root : values) {
        const auto lines = MajorChordLines(low, high, root);
        EXPECT_LE(lines.size(), 3000u);
        if (low > high) {
          EXPECT_TRUE(lines.empty());
        }
        for (const std::string& line : lines) {
          const auto notes = NotesOf(line);
          for (long long note : notes) {
            EXPECT_GE(note, low) << line;
            EXPECT_LE(note, high) << line;
          }
          // The first gap of a major triad is 4 semitones in root position, 3 in first inversion
          // and 5 in second inversion, for example 43 to 48.
          EXPECT_EQ((notes[1] - notes[0] + 12) % 12 == 4 || (notes[1] - notes[0] + 12) % 12 == 3 ||
                        (notes[1] - notes[0] + 12) % 12 == 5,
                    true)
              << line;
        }
      }
}

// With the root at kMax - 7 the fifth lands exactly on kMax, so the root position just fits. The
// next root would be kMax + 5, beyond the type, and must end the list without wrapping.
TEST(MajorChordLines, PrintsTheChordsThatFitBelowTheTopOfTheIntegerRange) {
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  std::vector<std::string> expected;
  for (const auto& n : std::vector<std::array<long long, 3>>{{kMax - 7, kMax - 3, kMax},
                                                             {kMax - 15, kMax - 12, kMax - 7},
                                                             {kMax - 12, kMax - 7, kMax - 3}})
    expected.push_back(std::to_string(n[0]) + ", " + std::to_string(n[1]) + ", " +
                       std::to_string(n[2]) + ": " + MajorName(n[0], n[1], n[2]));
  EXPECT_EQ(
      Utf8(MajorChordLines(static_cast<std::int32_t>(kMax - 20), static_cast<std::int32_t>(kMax),
                           static_cast<std::int32_t>(kMax - 7))),
      expected);
}

TEST(MajorChordLines, TheWidestRangeGivesABoundedListFromTheLowestNotes) {
  constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  const auto wide =
      Utf8(MajorChordLines(static_cast<std::int32_t>(kMin), static_cast<std::int32_t>(kMax),
                           static_cast<std::int32_t>(kMin)));
  // 1000 octaves of roots; the first root's two lower voicings reach below the range.
  ASSERT_EQ(wide.size(), 3u * 1000u - 2u);
  // The lowest 32-bit number has pitch class 4, so the three notes fall on 4, 8 and 11: ミ, ソ♯ and
  // シ.
  EXPECT_EQ(wide.front(), std::to_string(kMin) + ", " + std::to_string(kMin + 4) + ", " +
                              std::to_string(kMin + 7) + ": ミソ♯シ");
  // A root far below the lowest note is raised to it in one step.
  const auto raised = Utf8(MajorChordLines(100, 120, static_cast<std::int32_t>(kMin)));
  ASSERT_FALSE(raised.empty());
  const auto first = NotesOf(raised.front());
  EXPECT_GE(first[0], 100);
  // The first voicing that fits is the root position 100, 104, 107, so its first note is the root.
  // 100 % 12 is 4, the pitch class of kMin, which shows that raising the root went by whole
  // octaves.
  EXPECT_EQ(PositiveMod(static_cast<std::int32_t>(first[0]), 12),
            PositiveMod(static_cast<std::int32_t>(kMin), 12));
}

}  // namespace
