#pragma once
// The questions of one test record, each a chord index and the answer given (-1 while
// unanswered), kept as narrow as their values allow. A long history holds millions of them, and
// almost every test's values fit a byte; the list itself takes 16 bytes beside them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct TQuestion {
  std::int32_t ChordIndex = 0;
  std::int32_t Given = -1;  // -1 while unanswered
};

class TQuestionList {
 public:
  TQuestionList() = default;
  explicit TQuestionList(std::span<const TQuestion> questions);
  // The questions in their stream form: per question the chord index and the answer, each a
  // little-endian 32-bit value.
  static TQuestionList FromStreamForm(std::span<const std::uint8_t> form);
  TQuestionList(const TQuestionList& other);
  TQuestionList& operator=(const TQuestionList& other);
  TQuestionList(TQuestionList&&) noexcept = default;
  TQuestionList& operator=(TQuestionList&&) noexcept = default;

  std::size_t Size() const { return FSize; }
  // i must be below Size().
  TQuestion At(std::size_t i) const;
  void SetGiven(std::size_t i, std::int32_t given);
  // Room grows by doubling, for a long test drawn one question at a time.
  void PushBack(TQuestion question);
  // Bytes per value: 1, 2 or 4.
  unsigned Width() const { return FWidth; }

 private:
  // Takes count questions, question i being get(i): one pass finds the width, one packs them.
  template <class TGet>
  void Assign(std::size_t count, TGet get);
  // Whether the question's values can be kept in width bytes each.
  static bool Fits(unsigned width, TQuestion question);
  void Widen(TQuestion question);
  std::size_t Room() const;
  void Put(std::size_t at, std::int32_t value, bool isGiven);
  std::int32_t Get(std::size_t at, bool isGiven) const;

  // Per question the chord index, then the answer; in 1 and 2 bytes the answer is kept plus one
  // (so -1 is 0), in 4 bytes both as they are. Native byte order.
  std::unique_ptr<std::uint8_t[]> FBytes;
  std::uint32_t FSize = 0;  // a test has at most 2147483647 questions
  std::uint8_t FWidth = 1;
  // Room for exactly FSize questions, or, once PushBack has grown it, for the next power of two.
  bool FGrown = false;
};
