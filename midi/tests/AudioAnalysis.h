#pragma once
// Small measurements on rendered audio: which pitches a chord's spectrum holds, and where a
// sound starts and ends.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

// Energy per MIDI note: the power of a Hann-windowed FFT of `samples`, summed over the bins
// within half a semitone of each note's frequency (A4 = 440 Hz).
inline std::vector<double> NoteEnergies(const std::vector<float>& samples, double sampleRate,
                                        int lowNote, int highNote) {
  std::size_t n = 1;
  while (n * 2 <= samples.size()) n *= 2;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (n - 1));
    a[i] = samples[i] * hann;
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit reversal
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> energies(static_cast<std::size_t>(highNote + 1), 0.0);
  const double binHz = sampleRate / static_cast<double>(n);
  for (int note = lowNote; note <= highNote; ++note) {
    const double lo = 440.0 * std::pow(2.0, (note - 69 - 0.5) / 12.0);
    const double hi = 440.0 * std::pow(2.0, (note - 69 + 0.5) / 12.0);
    for (auto bin = static_cast<std::size_t>(std::ceil(lo / binHz));
         bin < n / 2 && static_cast<double>(bin) * binHz < hi; ++bin)
      energies[static_cast<std::size_t>(note)] += std::norm(a[bin]);
  }
  return energies;
}

// The notes whose energy reaches `share` of the strongest note's.
inline std::set<int> StrongNotes(const std::vector<double>& energies, double share) {
  double strongest = 0;
  for (double e : energies) strongest = std::max(strongest, e);
  std::set<int> notes;
  for (std::size_t note = 0; note < energies.size(); ++note)
    if (energies[note] >= share * strongest) notes.insert(static_cast<int>(note));
  return notes;
}

// True when the spectrum shows exactly the chord: every chord note is strong, and every strong
// note is a chord note or one of its first eight harmonics.
inline bool SpectrumShowsChord(const std::vector<double>& energies, const std::set<int>& chord,
                               double share) {
  const std::set<int> strong = StrongNotes(energies, share);
  std::set<int> allowed;
  for (int note : chord)
    for (int harmonic = 1; harmonic <= 8; ++harmonic)
      allowed.insert(note + static_cast<int>(std::lround(12.0 * std::log2(harmonic))));
  for (int note : chord)
    if (!strong.contains(note)) return false;
  for (int note : strong)
    if (!allowed.contains(note)) return false;
  return true;
}

// Root mean square over `window` samples, evaluated every `step` samples.
inline std::vector<double> SlidingEnvelope(const std::vector<float>& samples, std::size_t window,
                                           std::size_t step) {
  std::vector<double> rms;
  for (std::size_t start = 0; start + window <= samples.size(); start += step) {
    double sum = 0;
    for (std::size_t i = start; i < start + window; ++i) sum += double(samples[i]) * samples[i];
    rms.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return rms;
}

// Root mean square over consecutive windows of `window` samples.
inline std::vector<double> Envelope(const std::vector<float>& samples, std::size_t window) {
  std::vector<double> rms;
  for (std::size_t start = 0; start + window <= samples.size(); start += window) {
    double sum = 0;
    for (std::size_t i = start; i < start + window; ++i) sum += double(samples[i]) * samples[i];
    rms.push_back(std::sqrt(sum / static_cast<double>(window)));
  }
  return rms;
}

// Onset and release in milliseconds of a sustained chord at 48 kHz, on the level over 10 ms
// evaluated every quarter of a millisecond (the chord's notes beat against each other, so shorter
// windows flicker): the first reading of 20 % of the loudest, and the first at least 200 ms later
// that falls under a third of the level held in between.
inline std::pair<double, double> OnsetAndRelease(const std::vector<float>& samples) {
  constexpr std::size_t kStepsPerMs = 4;
  const std::vector<double> rms = SlidingEnvelope(samples, 480, 48 / kStepsPerMs);
  const double loudest = *std::max_element(rms.begin(), rms.end());
  std::size_t onset = 0;
  while (onset < rms.size() && rms[onset] < 0.2 * loudest) ++onset;
  if (onset + 250 * kStepsPerMs >= rms.size()) return {0, 0};
  std::vector<double> held(rms.begin() + static_cast<long>(onset + 50 * kStepsPerMs),
                           rms.begin() + static_cast<long>(onset + 250 * kStepsPerMs));
  std::nth_element(held.begin(), held.begin() + static_cast<long>(held.size() / 2), held.end());
  const double level = held[held.size() / 2];
  std::size_t release = onset + 200 * kStepsPerMs;
  while (release < rms.size() && rms[release] >= level / 3) ++release;
  return {static_cast<double>(onset) / kStepsPerMs, static_cast<double>(release) / kStepsPerMs};
}
