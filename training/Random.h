#pragma once
// The program-wide random source: MT19937 in its 1998 reference form (multiplier-69069
// seeding, default seed 4357), with the seed's top bit cleared. GUI thread only.

#include <cstdint>

void RandomSeed(std::int32_t seed);
// Seeds from the low 32 bits of the processor's time-stamp counter.
void SeedFromClock();
// y / 4294967296 for the next 32-bit output y: [0, 1).
double RandomFloat();
// RandomFloat() * n truncated toward zero, exactly: floor(y * n / 2^32) for the next output y;
// 0..n-1 for n >= 1, and 0 for n = 0. One output per call.
std::int32_t RandomInt(std::int32_t n);
