/*
 * Generates lists of notes and chords as CP932 text, each line holding note numbers, a colon and a
 * name. The generators share no changing state: they walk constant tables of intervals, roots or
 * voicings and shift them through the octaves. Some lists cover fixed starting notes, while
 * InversionLines and MajorChordLines keep a chord only when all three of its notes lie within
 * limits. Lines of three notes are formatted by TriadLine.
 */
#include "ChordLists.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "Cp932.h"
#include "Errors.h"

namespace {

// Note names by pitch class, kept as UTF-8 here and handed out as CP932.
const std::array<std::string, 12>& NoteNames() {
  static const std::array<std::string, 12> names = [] {
    const std::array<const char*, 12> utf8 = {"ド",    "ド♯", "レ",  "ミ♭", "ミ",  "ファ",
                                              "ファ♯", "ソ",  "ソ♯", "ラ",  "シ♭", "シ"};
    std::array<std::string, 12> result;
    for (std::size_t i = 0; i < utf8.size(); ++i) result[i] = Cp932FromUtf8(utf8[i]);
    return result;
  }();
  return names;
}

struct TIntervalPair {
  std::int32_t A, B;
};
constexpr std::array<TIntervalPair, 8> kIntervalPairs = {
    {{3, 7}, {4, 9}, {5, 8}, {3, 8}, {4, 7}, {5, 9}, {3, 6}, {4, 8}}};

struct TStudyRoot {
  std::int32_t PitchClass;
  const char* Letter;
};
constexpr std::array<TStudyRoot, 7> kStudyRoots = {
    {{0, "C"}, {2, "D"}, {4, "E"}, {5, "F"}, {7, "G"}, {9, "A"}, {10, "Bb"}}};

struct TInversionTriad {
  std::int32_t Root;
  std::array<const char*, 3> Names;  // root, third, fifth (UTF-8)
};
const std::array<TInversionTriad, 5> kInversionTriads = {{
    {0, {"ド", "ミ", "ソ"}},
    {5, {"ファ", "ラ", "ド"}},
    {7, {"ソ", "シ", "レ"}},
    {8, {"ソ♯", "ド", "ミ♭"}},
    {2, {"レ", "ファ♯", "ラ"}},
}};

using TVoicing = std::array<std::int64_t, 3>;
// Semitone offsets from the root: root position, then third and fifth an octave down (4 - 12 = -8,
// 7 - 12 = -5), then only the fifth. Root 60 gives 60 64 67, 52 55 60 and 55 60 64.
constexpr std::array<TVoicing, 3> kVoicings = {{{0, 4, 7}, {-8, -5, 0}, {-5, 0, 4}}};

// The lowest and highest notes the generated lists stay within.
constexpr std::int32_t kInversionLowest = 43;
constexpr std::int32_t kInversionHighest = 90;

// Button11's root loop covers at most this many octaves: far beyond any playable range, yet it
// keeps limits near the ends of the integer range from printing hundreds of millions of lines.
constexpr std::int64_t kMaxOctaves = 1000;

std::string TriadLine(std::int64_t a, std::int64_t b, std::int64_t c, const std::string& name) {
  // Three 64-bit numbers of at most 20 characters and 6 characters of separators make 66, so
  // nothing is cut; the name is added outside the buffer.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%lld, %lld, %lld: ", static_cast<long long>(a),
                static_cast<long long>(b), static_cast<long long>(c));
  return buf + name;
}

}  // namespace

std::int32_t PositiveMod(std::int32_t value, std::int32_t divisor) {
  if (divisor <= 0) throw ERangeError("PositiveMod: divisor must be positive");
  // Adding the divisor until the value is no longer negative, done in one step.
  const std::int64_t r = static_cast<std::int64_t>(value) % divisor;
  // For -5 and divisor 12 the remainder is -5, which becomes 7.
  return static_cast<std::int32_t>(r < 0 ? r + divisor : r);
}

std::vector<std::string> SingleNoteLines() {
  std::vector<std::string> lines;
  lines.reserve(36);
  for (std::int32_t i = 0; i <= 35; ++i)
    lines.push_back(std::to_string(48 + i) + " : " + NoteNames()[static_cast<std::size_t>(i % 12)]);
  return lines;
}

std::vector<std::string> TriadLines(bool fromTop) {
  // From n = 60 the pair 3, 7 gives 60, 63, 67 upward and 60, 57, 53 downward. Only n is held to
  // 48..83; the other notes may lie outside.
  const std::int32_t d = fromTop ? -1 : 1;
  std::vector<std::string> lines;
  lines.reserve(36 * kIntervalPairs.size());
  for (std::int32_t n = 48; n <= 83; ++n)
    for (const TIntervalPair& p : kIntervalPairs)
      lines.push_back(
          TriadLine(n, n + d * p.A, n + d * p.B, NoteNames()[static_cast<std::size_t>(n % 12)]));
  return lines;
}

std::vector<std::string> StudyChordLines() {
  constexpr std::array<std::int32_t, 3> kTriad = {0, 4, 7};
  std::vector<std::string> lines;
  for (const TStudyRoot& root : kStudyRoots) {
    std::string text;
    for (std::int32_t i = 0; i <= 1000; ++i) {
      // i / 3 is the octave and i % 3 the chord tone. Notes are kept singly, not by chord: Bb
      // gives 50, 53, 58, 62, 65, 70, without the root 46 below the first two.
      const std::int32_t note = (i / 3) * 12 + root.PitchClass + kTriad[i % 3];
      if (note >= 48 && note < 72) text += std::to_string(note) + ", ";
    }
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
    lines.push_back(text + ": " + root.Letter);
  }
  return lines;
}

std::vector<std::string> InversionLines() {
  std::vector<std::string> lines;
  for (const TInversionTriad& triad : kInversionTriads) {
    const std::int32_t r = triad.Root;
    const std::string t1 = Cp932FromUtf8(triad.Names[0]);
    const std::string t2 = Cp932FromUtf8(triad.Names[1]);
    const std::string t3 = Cp932FromUtf8(triad.Names[2]);
    for (int inversion = 0; inversion < 3; ++inversion) {
      std::array<std::int32_t, 3> notes;
      std::string name;
      // The numbers start with the root, but the name runs from the lowest note up: case 1 for ド
      // at 60 gives 60, 55, 52 and the name ミソド.
      switch (inversion) {
        case 0:
          notes = {r, r + 4, r + 7};
          name = t1 + t2 + t3;
          break;
        case 1:
          notes = {r, r - 5, r - 8};
          name = t2 + t3 + t1;
          break;
        default:
          notes = {r, r + 4, r - 5};
          name = t3 + t1 + t2;
          break;
      }
      for (int octave = 0; octave < 11; ++octave) {
        // Raised before the test, so the first octave tried is r + 12. For root 0 in case 0, 48,
        // 60 and 72 pass; 84 fails because its fifth is 91.
        for (std::int32_t& note : notes) note += 12;
        const bool inside = std::all_of(notes.begin(), notes.end(), [](std::int32_t note) {
          return note >= kInversionLowest && note <= kInversionHighest;
        });
        if (inside) lines.push_back(TriadLine(notes[0], notes[1], notes[2], name));
      }
    }
  }
  return lines;
}

std::vector<std::string> MajorChordLines(std::int32_t lowest, std::int32_t highest,
                                         std::int32_t root) {
  // 64-bit throughout, so that stepping past the ends of the 32-bit range cannot overflow.
  const std::int64_t low = lowest;
  const std::int64_t high = highest;
  // With low 48 and root 1, the step below adds (35 + 11) / 12 * 12 = 36 and starts at 37, the
  // first such root not below 36.
  std::int64_t r = root;
  // Raise the root by whole octaves while it lies below low - 12 (never lower it).
  if (r < low - 12) r += (low - 12 - r + 11) / 12 * 12;

  std::vector<std::string> lines;
  // Every voicing contains the root, so only roots from low to high can give lines; the octave of
  // margin adds just rejected passes. With high below low the list is empty.
  const std::int64_t last = std::min(high + 12, r + (kMaxOctaves - 1) * 12);
  for (; r <= last; r += 12) {
    for (const TVoicing& v : kVoicings) {
      const TVoicing notes = {r + v[0], r + v[1], r + v[2]};
      const bool inside = std::all_of(notes.begin(), notes.end(), [&](std::int64_t note) {
        return note >= low && note <= high;
      });
      if (!inside) continue;
      std::string name;
      // These notes passed the range test, so the cast to 32 bits loses nothing. They may be
      // negative, where % alone would give a negative index.
      for (std::int64_t note : notes)
        name +=
            NoteNames()[static_cast<std::size_t>(PositiveMod(static_cast<std::int32_t>(note), 12))];
      lines.push_back(TriadLine(notes[0], notes[1], notes[2], name));
    }
  }
  return lines;
}
