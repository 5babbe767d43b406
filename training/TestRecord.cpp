/*
 * Draws the questions of one test, keeps the answers given and moves the whole to and from a
 * stream. A question holds only a chord index, so the correct answer comes from the menu each time
 * it is asked for; questions and menu must therefore be replaced as a pair. Prepare or
 * LoadFromStream supplies both. For a long test Prepare leaves the list empty, and DrawNext then
 * adds to it until ItemCount reaches QuestionCount.
 */
#include "TestRecord.h"

#include <algorithm>

#include "Errors.h"
#include "Random.h"

namespace {

void CheckQuestionIndex(std::int32_t i, std::size_t count) {
  if (i < 0 || static_cast<std::size_t>(i) >= count) {
    throw ERangeError("問題の番号が範囲外です (" + std::to_string(i) + ")");
  }
}

}  // namespace

void TTestRecord::Prepare(const TTrainingMenu& menu) {
  if (menu.QuestionCount < 0) {
    throw ERangeError("メニューの問題数が負の値です (" + std::to_string(menu.QuestionCount) + ")");
  }
  if (menu.QuestionCount > 0 && menu.ChordCount() == 0) {
    throw ERangeError("和音のないメニューでは問題を出せません");
  }
  std::shared_ptr<const TTrainingMenu> copy = menu.Clone();
  std::vector<TQuestion> items;
  // 1000 questions are drawn here, while 1001 leave items empty: QuestionCount() is then 1001 and
  // ItemCount() 0.
  if (copy->QuestionCount <= kDrawnAtOnce) {
    items.resize(static_cast<std::size_t>(copy->QuestionCount));
    const std::int32_t chordCount = copy->ChordCount();
    for (auto& item : items) {
      item.ChordIndex = RandomInt(chordCount);
      item.Given = -1;
    }
  }
  FMenu = std::move(copy);
  FItems = TQuestionList(items);
}

void TTestRecord::DrawNext() {
  // Without a menu both counts are 0, so this return also keeps FMenu from being dereferenced as
  // null.
  if (ItemCount() >= QuestionCount()) return;
  FItems.PushBack({RandomInt(FMenu->ChordCount()), -1});
}

void TTestRecord::ShareMenu(TMenuPool& pool) {
  if (FMenu) FMenu = pool.Share(FMenu);
}

std::unique_ptr<TTestRecord> TTestRecord::Clone() const { return CloneThroughStream(*this); }

std::int32_t TTestRecord::QuestionCount() const { return FMenu ? FMenu->QuestionCount : 0; }

std::int32_t TTestRecord::ItemCount() const { return static_cast<std::int32_t>(FItems.Size()); }

std::int32_t TTestRecord::ChordOf(std::int32_t i) const {
  CheckQuestionIndex(i, FItems.Size());
  return FItems.At(static_cast<std::size_t>(i)).ChordIndex;
}

std::int32_t TTestRecord::CorrectAnswer(std::int32_t i) const {
  const std::int32_t chord = ChordOf(i);
  if (!FMenu) throw ERangeError("記録にメニューがありません");
  // The chord index is checked again here, against the menu's chords, because LoadFromStream does
  // not compare the questions with the menu.
  return FMenu->AnswerOf(chord);
}

std::int32_t TTestRecord::GivenAnswer(std::int32_t i) const {
  CheckQuestionIndex(i, FItems.Size());
  return FItems.At(static_cast<std::size_t>(i)).Given;
}

void TTestRecord::SetGivenAnswer(std::int32_t i, std::int32_t answer) {
  CheckQuestionIndex(i, FItems.Size());
  FItems.SetGiven(static_cast<std::size_t>(i), answer);
}

void TTestRecord::LoadFromStream(TStream& stream, TMenuPool* pool) {
  // Read whole or not at all: the questions and the menu replace the old ones only together.
  // The questions come in blocks, and their array grows only as they really arrive.
  constexpr std::size_t kBlock = 512;
  const std::int32_t count = stream.ReadCount("記録の問題の数");
  const auto declared = static_cast<std::size_t>(count);
  TQuestionList questions;
  try {
    if (declared <= kBlock) {
      // Almost every test: one read, and no array but the list's own.
      std::uint8_t raw[kBlock * 8];
      stream.ReadBuffer(raw, declared * 8);
      if (declared > 0) stream.Claim(declared * 8);
      questions = TQuestionList::FromStreamForm(std::span<const std::uint8_t>(raw, declared * 8));
    } else {
      // Nothing is allocated for questions the data cannot hold.
      stream.ExpectBytes(declared * 8, "記録の問題の数", count);
      std::vector<std::uint8_t> form;
      while (form.size() < declared * 8) {
        // 1200 questions arrive as 512, 512 and 176, that is 4096, 4096 and 1408 bytes.
        const std::size_t take = std::min(kBlock, declared - form.size() / 8) * 8;
        std::uint8_t raw[kBlock * 8];
        stream.ReadBuffer(raw, take);
        MakeRoom(stream, form, declared * 8, take);
        form.insert(form.end(), raw, raw + take);
      }
      questions = TQuestionList::FromStreamForm(form);
    }
  } catch (const EEndOfData&) {
    // Only the question block is inside the try, so a stream that ends in the menu is not reported
    // as a wrong question count.
    ThrowCountBeyondData("記録の問題の数", count);
  }
  std::shared_ptr<const TTrainingMenu> menu;
  if (pool) {
    menu = pool->Read(stream);
  } else {
    stream.Claim(sizeof(TTrainingMenu));
    auto read = std::make_shared<TTrainingMenu>();
    read->LoadFromStream(stream);
    menu = std::move(read);
  }
  FItems = std::move(questions);
  FMenu = std::move(menu);
}

void TTestRecord::SaveQuestionsToStream(TStream& stream) const {
  // The questions go out as one block: a history writes millions of them.
  std::vector<std::uint8_t> block(4 + FItems.Size() * 8);
  const auto put = [&block](std::size_t at, std::int32_t v) {
    // Going through unsigned gives -1 as FF FF FF FF, and the shifts put the low byte first on
    // every platform: 300 becomes 2C 01 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t b = 0; b < 4; ++b) block[at + b] = static_cast<std::uint8_t>(u >> (8 * b));
  };
  put(0, ItemCount());
  for (std::size_t q = 0; q < FItems.Size(); ++q) {
    const TQuestion question = FItems.At(q);
    // Question q starts at byte 4 + 8q, after the count: question 2 has its chord at 20 and its
    // answer at 24.
    put(4 + q * 8, question.ChordIndex);
    put(8 + q * 8, question.Given);
  }
  stream.WriteBuffer(block.data(), block.size());
}

void TTestRecord::SaveToStream(TStream& stream) const {
  SaveQuestionsToStream(stream);
  if (FMenu) {
    FMenu->SaveToStream(stream);
  } else {
    TTrainingMenu().SaveToStream(stream);  // a record never prepared holds an empty menu
  }
}
