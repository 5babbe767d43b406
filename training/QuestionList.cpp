/*
 * Packs chord and answer pairs into one byte buffer at a single value width for the whole list.
 * Construction goes through Assign, which measures the values and then packs them. Later writes
 * ask Fits first, and Widen rebuilds the list through the constructor when a value does not fit.
 * Pack, Put and Get must agree on the layout, and FBytes, FWidth and FSize must change together,
 * since offsets are worked out from them.
 */
#include "QuestionList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// A little-endian 32-bit signed value.
std::int32_t Int32At(const std::uint8_t* p) {
  // Each byte is made unsigned before its shift, as a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. FF FF FF FF gives -1.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}

// Packs count questions at sizeof(TNarrow) bytes per value; below 4 bytes the answer is kept
// plus one.
template <class TNarrow, class TGet>
void Pack(std::size_t count, TGet get, std::uint8_t* out) {
  // Must match the shift in Put and Get. The sum is unsigned, so -1 wraps to 0.
  constexpr std::uint32_t kAnswerOffset = sizeof(TNarrow) < 4 ? 1 : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TQuestion question = get(i);
    const auto chord = static_cast<TNarrow>(static_cast<std::uint32_t>(question.ChordIndex));
    const auto given =
        static_cast<TNarrow>(static_cast<std::uint32_t>(question.Given) + kAnswerOffset);
    std::memcpy(out, &chord, sizeof chord);
    std::memcpy(out + sizeof chord, &given, sizeof given);
    out += 2 * sizeof(TNarrow);
  }
}

}  // namespace

// Calls get twice for each index, so it must give the same question both times. The range starts
// at 0, so an empty list gets width 1 and no buffer. An answer of 254 still fits one byte as 255;
// 255 becomes 256 and takes the whole list to two bytes, and a negative chord index or an answer
// below -1 takes it to four.
template <class TGet>
void TQuestionList::Assign(std::size_t count, TGet get) {
  // A history loads millions of questions: one pass finds the range, one packs them.
  std::int64_t low = 0, high = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TQuestion question = get(i);
    const std::int64_t given = std::int64_t{question.Given} + 1;
    low = std::min(low, std::min(std::int64_t{question.ChordIndex}, given));
    high = std::max(high, std::max(std::int64_t{question.ChordIndex}, given));
  }
  FSize = static_cast<std::uint32_t>(count);
  FWidth = low < 0 || high > 0xFFFF ? 4 : high > 0xFF ? 2 : 1;
  FGrown = false;
  FBytes.reset();
  if (count == 0) return;
  FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(count * 2u * FWidth);
  if (FWidth == 4) {
    Pack<std::uint32_t>(count, get, FBytes.get());
  } else if (FWidth == 2) {
    Pack<std::uint16_t>(count, get, FBytes.get());
  } else {
    Pack<std::uint8_t>(count, get, FBytes.get());
  }
}

TQuestionList::TQuestionList(std::span<const TQuestion> questions) {
  Assign(questions.size(), [questions](std::size_t i) { return questions[i]; });
}

TQuestionList TQuestionList::FromStreamForm(std::span<const std::uint8_t> form) {
  TQuestionList list;
  // A tail shorter than 8 bytes is ignored.
  list.Assign(form.size() / 8, [data = form.data()](std::size_t i) {
    return TQuestion{Int32At(data + i * 8), Int32At(data + i * 8 + 4)};
  });
  return list;
}

// Copies only the used part, so FGrown stays false even if the other list had spare room.
TQuestionList::TQuestionList(const TQuestionList& other)
    : FSize(other.FSize), FWidth(other.FWidth) {
  if (FSize == 0) return;
  const std::size_t bytes = std::size_t{FSize} * 2u * FWidth;
  FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  std::memcpy(FBytes.get(), other.FBytes.get(), bytes);
}

TQuestionList& TQuestionList::operator=(const TQuestionList& other) {
  // Building the copy first leaves this list as it was if the allocation throws.
  if (this != &other) *this = TQuestionList(other);
  return *this;
}

bool TQuestionList::Fits(unsigned width, TQuestion question) {
  if (width >= 4) return true;
  const std::int64_t top = width == 1 ? 0xFF : 0xFFFF;
  const std::int64_t given = std::int64_t{question.Given} + 1;
  return question.ChordIndex >= 0 && question.ChordIndex <= top && given >= 0 && given <= top;
}

TQuestion TQuestionList::At(std::size_t i) const {
  return {Get(i * 2u, false), Get(i * 2u + 1, true)};
}

void TQuestionList::SetGiven(std::size_t i, std::int32_t given) {
  // The stored chord index fits already, so Widen gets 0 for it and the answer alone forces the
  // new width.
  if (!Fits(FWidth, {Get(i * 2u, false), given})) {
    Widen({0, given});
  }
  Put(i * 2u + 1, given, true);
}

std::size_t TQuestionList::Room() const { return FGrown ? std::bit_ceil(FSize) : FSize; }

void TQuestionList::PushBack(TQuestion question) {
  // Widening precedes the room check because it replaces the buffer and clears FGrown.
  if (!Fits(FWidth, question)) Widen(question);
  if (FSize == Room()) {
    // A list built with 3 questions gets room for 4 here; the push after that finds it full and
    // makes room for 8.
    const std::size_t room = std::bit_ceil(std::size_t{FSize} + 1);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(room * 2u * FWidth);
    if (FSize > 0) std::memcpy(bytes.get(), FBytes.get(), std::size_t{FSize} * 2u * FWidth);
    FBytes = std::move(bytes);
    FGrown = true;
  }
  ++FSize;
  Put(std::size_t{FSize} * 2u - 2, question.ChordIndex, false);
  Put(std::size_t{FSize} * 2u - 1, question.Given, true);
}

void TQuestionList::Widen(TQuestion question) {
  // Built again with the question among the others, so the width fits them all; the question
  // itself is then dropped again.
  std::vector<TQuestion> all(FSize);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = At(i);
  all.push_back(question);
  TQuestionList wider(all);
  // Room() does not count the slot left behind, so the next PushBack allocates anew.
  --wider.FSize;
  *this = std::move(wider);
}

void TQuestionList::Put(std::size_t at, std::int32_t value, bool isGiven) {
  std::uint8_t* p = FBytes.get() + at * FWidth;
  if (FWidth == 4) {
    std::memcpy(p, &value, 4);
    return;
  }
  const auto stored = static_cast<std::uint32_t>(isGiven ? value + 1 : value);
  if (FWidth == 1) {
    *p = static_cast<std::uint8_t>(stored);
  } else {
    const auto narrow = static_cast<std::uint16_t>(stored);
    std::memcpy(p, &narrow, 2);
  }
}

std::int32_t TQuestionList::Get(std::size_t at, bool isGiven) const {
  const std::uint8_t* p = FBytes.get() + at * FWidth;
  if (FWidth == 4) {
    std::int32_t value;
    std::memcpy(&value, p, 4);
    return value;
  }
  std::int32_t stored;
  if (FWidth == 1) {
    stored = *p;
  } else {
    std::uint16_t narrow;
    std::memcpy(&narrow, p, 2);
    stored = narrow;
  }
  return isGiven ? stored - 1 : stored;
}
