/*
 * Checks the conversion of text to 32-bit integers through one table of texts and expected
 * results. Each row runs through both entry points: TryStrToInt reports a refused text as an empty
 * optional, while StrToInt throws EConvertError, so the two must agree on every row.
 */
#include "IntConvert.h"

#include <gtest/gtest.h>

#include "Errors.h"

struct TConvertCase {
  const char* Text;
  // Empty when the text must be refused.
  std::optional<std::int32_t> Value;
};

// GoogleTest finds this by argument-dependent lookup and shows the text in place of the struct's
// raw bytes.
inline void PrintTo(const TConvertCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class IntConvertTest : public ::testing::TestWithParam<TConvertCase> {};

TEST_P(IntConvertTest, Converts) {
  const auto& c = GetParam();
  EXPECT_EQ(TryStrToInt(c.Text), c.Value) << '"' << c.Text << '"';
  if (c.Value) {
    EXPECT_EQ(StrToInt(c.Text), *c.Value);
  } else {
    // A plain try block, since EXPECT_THROW alone would not check the message; FAIL() ends the
    // test if nothing is thrown.
    try {
      StrToInt(c.Text);
      FAIL() << c.Text;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), "数字を入力してください");
    }
  }
}

// Hexadecimal may fill all 32 bits and is read as two's complement, so $FFFFFFFF gives -1, while
// $100000000 needs a 33rd bit and is refused. Decimal must fit the signed range, so 2147483648 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntConvertTest,
    ::testing::Values(
        // decimal
        TConvertCase{"0", 0}, TConvertCase{"00", 0}, TConvertCase{"5", 5}, TConvertCase{"200", 200},
        TConvertCase{"-1", -1}, TConvertCase{"+7", 7}, TConvertCase{"2147483647", 2147483647},
        TConvertCase{"-2147483648", -2147483647 - 1}, TConvertCase{"000000000000012", 12},
        // spaces: leading only
        TConvertCase{" 5", 5}, TConvertCase{"   -5", -5}, TConvertCase{"5 ", std::nullopt},
        TConvertCase{"\t5", std::nullopt}, TConvertCase{"- 5", std::nullopt},
        // hexadecimal
        TConvertCase{"$10", 16}, TConvertCase{"x1F", 31}, TConvertCase{"X1f", 31},
        TConvertCase{"0x10", 16}, TConvertCase{"0X0", 0}, TConvertCase{"0x0", 0},
        TConvertCase{"-$10", -16}, TConvertCase{"$FFFFFFFF", -1},
        TConvertCase{"$80000000", -2147483647 - 1}, TConvertCase{"-$80000000", -2147483647 - 1},
        TConvertCase{" +0xff", 255}, TConvertCase{"$100000000", std::nullopt},
        TConvertCase{"$", std::nullopt}, TConvertCase{"0x", std::nullopt},
        TConvertCase{"$G", std::nullopt}, TConvertCase{"0x1g", std::nullopt},
        TConvertCase{"00x1", std::nullopt},
        // overflow
        TConvertCase{"2147483648", std::nullopt}, TConvertCase{"-2147483649", std::nullopt},
        TConvertCase{"99999999999999999999", std::nullopt},
        // junk
        TConvertCase{"", std::nullopt}, TConvertCase{" ", std::nullopt},
        TConvertCase{"-", std::nullopt}, TConvertCase{"+", std::nullopt},
        TConvertCase{"abc", std::nullopt}, TConvertCase{"5a", std::nullopt},
        TConvertCase{"1.5", std::nullopt}, TConvertCase{"１", std::nullopt},
        TConvertCase{"--1", std::nullopt}));
