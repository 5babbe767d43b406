#include "QuestionList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Packs the questions at sizeof(TNarrow) bytes per value; the answer is kept plus one.
template <class TNarrow>
void Pack(std::span<const TQuestion> questions, std::uint8_t* out) {
  for (const TQuestion& question : questions) {
    const auto chord = static_cast<TNarrow>(question.ChordIndex);
    const auto given = static_cast<TNarrow>(question.Given + 1);
    std::memcpy(out, &chord, sizeof chord);
    std::memcpy(out + sizeof chord, &given, sizeof given);
    out += 2 * sizeof(TNarrow);
  }
}

}  // namespace

TQuestionList::TQuestionList(std::span<const TQuestion> questions)
    : FSize(static_cast<std::uint32_t>(questions.size())) {
  // A history loads millions of questions: one pass finds the range, one packs them.
  std::int64_t low = 0, high = 0;
  for (const TQuestion& question : questions) {
    low = std::min({low, std::int64_t{question.ChordIndex}, std::int64_t{question.Given} + 1});
    high = std::max({high, std::int64_t{question.ChordIndex}, std::int64_t{question.Given} + 1});
  }
  FWidth = low < 0 || high > 0xFFFF ? 4 : high > 0xFF ? 2 : 1;
  if (questions.empty()) return;
  const std::size_t bytes = questions.size() * 2u * FWidth;
  FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  if (FWidth == 4) {
    static_assert(sizeof(TQuestion) == 8);
    std::memcpy(FBytes.get(), questions.data(), bytes);
  } else if (FWidth == 2) {
    Pack<std::uint16_t>(questions, FBytes.get());
  } else {
    Pack<std::uint8_t>(questions, FBytes.get());
  }
}

TQuestionList::TQuestionList(const TQuestionList& other)
    : FSize(other.FSize), FWidth(other.FWidth) {
  if (FSize == 0) return;
  const std::size_t bytes = std::size_t{FSize} * 2u * FWidth;
  FBytes = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
  std::memcpy(FBytes.get(), other.FBytes.get(), bytes);
}

TQuestionList& TQuestionList::operator=(const TQuestionList& other) {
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
  if (!Fits(FWidth, {Get(i * 2u, false), given})) {
    Widen({0, given});
  }
  Put(i * 2u + 1, given, true);
}

std::size_t TQuestionList::Room() const { return FGrown ? std::bit_ceil(FSize) : FSize; }

void TQuestionList::PushBack(TQuestion question) {
  if (!Fits(FWidth, question)) Widen(question);
  if (FSize == Room()) {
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
