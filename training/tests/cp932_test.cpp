/*
 * Pins down the conversions between UTF-8 and CP932, including what malformed or unmappable input
 * turns into, and then the two name comparisons. The comparison cases are written in UTF-8 and go
 * through Sj first, so both functions see CP932 bytes.
 */
#include "Cp932.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(Cp932Test, RoundTripsJapaneseText) {
  const std::string sj = Sj("でふぉると 6");
  // Each of the five kana takes two bytes; the space and the digit stay single ASCII bytes, 12 in
  // all.
  EXPECT_EQ(TBytes(sj.begin(), sj.end()), HexBytes("82 C5 82 D3 82 A7 82 E9 82 C6 20 36"));
  EXPECT_EQ(Utf8FromCp932(sj), "でふぉると 6");
}

TEST(Cp932Test, BackslashAndNecRowsUseTheWindowsTable) {
  // 5C stays a backslash, and the NEC row 13 (circled digits) exists.
  EXPECT_EQ(Utf8FromCp932("\x5C"), "\\");
  EXPECT_EQ(Utf8FromCp932("\x87\x40"), "①");
  EXPECT_EQ(Sj("①"), "\x87\x40");
  EXPECT_EQ(Utf8FromCp932("\x81\x60"), "～");  // the wave dash of Windows, U+FF5E
}

TEST(Cp932Test, InvalidBytesDecodeToReplacementCharacter) {
  // The literal is split because \x80B would be read as one hex escape.
  EXPECT_EQ(Utf8FromCp932("A\x80"
                          "B"),
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(Utf8FromCp932("A\x82"), "A\xEF\xBF\xBD");  // cut off after a lead byte
  // The explicit length 2 keeps the text behind the NUL.
  EXPECT_EQ(Utf8FromCp932(std::string("\0x", 2)), std::string("\0x", 2));
}

TEST(Cp932Test, CharactersCp932LacksBecomeQuestionMarks) {
  EXPECT_EQ(Cp932FromUtf8("ド😀ミ"), Sj("ド") + "?" + Sj("ミ"));
  EXPECT_EQ(Cp932FromUtf8("a\xFF"
                          "b"),
            "a?b");
  // E3 opens a three-byte character; the two bytes present give one question mark, not two.
  EXPECT_EQ(Cp932FromUtf8("a\xE3\x81"), "a?");  // cut off inside a character
}

struct TNamePair {
  const char* A;
  const char* B;
  bool Same;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TNamePair.
inline void PrintTo(const TNamePair& p, std::ostream* os) { *os << p.A << " / " << p.B; }

class SameAnswerNameTest : public ::testing::TestWithParam<TNamePair> {};

TEST_P(SameAnswerNameTest, FoldsCaseOnly) {
  const auto& p = GetParam();
  EXPECT_EQ(SameAnswerName(Sj(p.A), Sj(p.B)), p.Same) << p.A << " / " << p.B;
  // Swapped arguments must give the same answer.
  EXPECT_EQ(SameAnswerName(Sj(p.B), Sj(p.A)), p.Same) << p.B << " / " << p.A;
  // Exact matching folds nothing: C4 and c4 differ here.
  EXPECT_EQ(ExactNameMatch(Sj(p.A), Sj(p.B)), std::string(p.A) == p.B);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SameAnswerNameTest,
    ::testing::Values(TNamePair{"C4", "c4", true}, TNamePair{"Ｃ４", "ｃ４", true},
                      TNamePair{"C4", "Ｃ４", false}, TNamePair{"どみそ", "ドミソ", false},
                      TNamePair{"ドミソ", "ﾄﾞﾐｿ", false}, TNamePair{"ドミソ4", "ドミソ4", true},
                      TNamePair{"ΑΒΓ", "αβγ", true}, TNamePair{"Ⅳ", "ⅳ", true},
                      TNamePair{"ドミソ4", "ドファラ4", false}, TNamePair{"", "", true},
                      TNamePair{"C", "C4", false}));

TEST(Cp932Test, EmbeddedNulDoesNotEndTheComparison) {
  EXPECT_FALSE(SameAnswerName(std::string("C4\0x", 4), std::string("c4\0y", 4)));
  EXPECT_TRUE(SameAnswerName(std::string("C4\0x", 4), std::string("c4\0X", 4)));
}
