#include "Random.h"

#include <array>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908B0DFu;
constexpr std::uint32_t kUpperMask = 0x80000000u;
constexpr std::uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr std::int32_t kDefaultSeed = 4357;
constexpr double kOutputScale = 2.3283064365386963e-10;  // 1 / 2^32

// The one generator of the program; position kN + 1 means never seeded.
std::array<std::uint32_t, kN> gState{};
int gPosition = kN + 1;

std::uint32_t NextOutput() {
  if (gPosition >= kN) {
    if (gPosition == kN + 1) RandomSeed(kDefaultSeed);
    // Words are replaced in order, so the later ones already see the new earlier ones.
    for (int k = 0; k < kN; ++k) {
      const std::uint32_t y = (gState[k] & kUpperMask) | (gState[(k + 1) % kN] & kLowerMask);
      gState[k] = gState[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    gPosition = 0;
  }
  std::uint32_t y = gState[gPosition++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

}  // namespace

void RandomSeed(std::int32_t seed) {
  // Only the low 31 bits of the seed count.
  gState[0] = static_cast<std::uint32_t>(seed) & kLowerMask;
  for (int i = 1; i < kN; ++i) gState[i] = 69069u * gState[i - 1];
  gPosition = kN;
}

void SeedFromClock() {
#if defined(__x86_64__) || defined(__i386__)
  const std::uint64_t ticks = __rdtsc();
#else
  const auto ticks = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1));
#endif
  RandomSeed(static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks)));
}

double RandomFloat() { return NextOutput() * kOutputScale; }

std::int32_t RandomInt(std::int32_t n) {
  // RandomFloat() * n truncated toward zero, taken in integers: the product of y and n needs up
  // to 63 bits, more than a double holds, so in floating point it may round up to the next
  // integer. |y * n| < 2^63, and integer division truncates toward zero as the product would.
  const std::int64_t product = static_cast<std::int64_t>(NextOutput()) * n;
  return static_cast<std::int32_t>(product / (std::int64_t{1} << 32));
}
