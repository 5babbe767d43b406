#include "Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::uint32_t NextOutput() {
  // RandomFloat is exactly y / 2^32, so the output comes back without loss.
  return static_cast<std::uint32_t>(RandomFloat() * 4294967296.0);
}

std::vector<std::uint32_t> Outputs(int n) {
  std::vector<std::uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(NextOutput());
  return out;
}

}  // namespace

// Runs first in its own process: the generator starts unseeded and seeds itself with 4357.
TEST(RandomTest, UnseededDrawSeedsWith4357) {
  EXPECT_EQ(Outputs(5), (std::vector<std::uint32_t>{3510405877u, 4290933890u, 2191955339u,
                                                    564929546u, 152112058u}));
}

TEST(RandomTest, Seed4357GivesReferenceOutputs) {
  RandomSeed(4357);
  EXPECT_EQ(Outputs(5), (std::vector<std::uint32_t>{3510405877u, 4290933890u, 2191955339u,
                                                    564929546u, 152112058u}));
  RandomSeed(4357);
  EXPECT_DOUBLE_EQ(RandomFloat(), 0.8173300598282367);
}

TEST(RandomTest, Seed1GivesReferenceOutputs) {
  RandomSeed(1);
  EXPECT_EQ(Outputs(3), (std::vector<std::uint32_t>{3796174982u, 4182529786u, 2180050607u}));
}

TEST(RandomTest, RandomInt24After4357) {
  RandomSeed(4357);
  std::vector<std::int32_t> got;
  for (int i = 0; i < 8; ++i) got.push_back(RandomInt(24));
  EXPECT_EQ(got, (std::vector<std::int32_t>{19, 23, 12, 3, 0, 23, 15, 1}));
}

TEST(RandomTest, TopBitOfSeedDoesNotCount) {
  RandomSeed(4357);
  const auto a = Outputs(1000);
  RandomSeed(static_cast<std::int32_t>(4357u + 2147483648u));
  EXPECT_EQ(Outputs(1000), a);
}

TEST(RandomTest, SeedWithZeroLow31BitsGivesZeros) {
  RandomSeed(static_cast<std::int32_t>(0x80000000u));
  for (int i = 0; i < 1300; ++i) {  // across two block regenerations
    ASSERT_EQ(RandomFloat(), 0.0);
    ASSERT_EQ(RandomInt(24), 0);
  }
}

TEST(RandomTest, RandomIntOfZeroAndOneIsZero) {
  RandomSeed(99);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(RandomInt(0), 0);
    ASSERT_EQ(RandomInt(1), 0);
  }
}

TEST(RandomTest, RandomIntIsHighBitsOfProductAndConsumesOneOutput) {
  const std::int32_t ns[] = {2, 6, 24, 16777215, 2147483647};
  for (const std::int32_t n : ns) {
    RandomSeed(12345);
    const auto ys = Outputs(700);
    RandomSeed(12345);
    for (const std::uint32_t y : ys) {
      const auto expected = static_cast<std::int32_t>(
          (static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(n)) >> 32);
      const std::int32_t got = RandomInt(n);
      ASSERT_EQ(got, expected) << "n=" << n << " y=" << y;
      ASSERT_GE(got, 0);
      ASSERT_LT(got, n);
    }
  }
}

TEST(RandomTest, SeedFromClockReseeds) {
  RandomSeed(4357);
  SeedFromClock();
  // Two clock seeds a moment apart practically never share their low 31 bits.
  const auto first = Outputs(4);
  SeedFromClock();
  EXPECT_NE(Outputs(4), first);
}

namespace {

// The n in 2^30..2^31-1 that puts y * n just below a multiple of 2^32 (y odd): the product's
// fraction is then 1 - k/2^32 for a small k, where a product taken in floating point rounds up
// to the next integer.
std::int32_t HardN(std::uint32_t y) {
  std::uint32_t inverse = y;  // Newton's iteration for y^-1 mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - y * inverse;
  for (std::uint32_t k = 1;; ++k) {
    const std::uint32_t n = (0u - k) * inverse;
    if (n >= (1u << 30) && n < (1u << 31)) return static_cast<std::int32_t>(n);
  }
}

}  // namespace

TEST(RandomTest, RandomIntIsExactAtLargeN) {
  // Worked value: the first output after seeding with 4357 is 3510405877, and
  // 3510405877 * 1901964963 / 2^32 = 1554533136.99999999977: the product in floating point
  // would give 1554533137.
  RandomSeed(4357);
  EXPECT_EQ(RandomInt(1901964963), 1554533136);

  // Many draws, each against the exact 64-bit product: odd outputs with an n chosen to be hard,
  // even ones with an n near the top of the range.
  constexpr int kDraws = 200000;
  RandomSeed(20261217);
  const auto ys = Outputs(kDraws);
  RandomSeed(20261217);
  int floatingPointWouldMiss = 0;
  for (const std::uint32_t y : ys) {
    const std::int32_t n = (y & 1u) ? HardN(y) : 2147483647 - static_cast<std::int32_t>(y % 4096);
    const auto exact = static_cast<std::int32_t>((std::uint64_t{y} * std::uint64_t(n)) >> 32);
    ASSERT_EQ(RandomInt(n), exact) << "n=" << n << " y=" << y;
    if (static_cast<std::int32_t>(y * 2.3283064365386963e-10 * n) != exact)
      ++floatingPointWouldMiss;
  }
  // The draws hold plenty of the cases that a product in floating point gets wrong.
  EXPECT_GT(floatingPointWouldMiss, kDraws / 20);
}

TEST(RandomTest, RandomIntOfANegativeNTruncatesTowardZero) {
  RandomSeed(777);
  const auto ys = Outputs(1000);
  RandomSeed(777);
  for (const std::uint32_t y : ys) {
    const auto expected =
        static_cast<std::int32_t>(-static_cast<std::int64_t>((std::uint64_t{y} * 100u) >> 32));
    ASSERT_EQ(RandomInt(-100), expected);
  }
}
