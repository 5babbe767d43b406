#include "MenuPool.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads through to the stream a menu comes from, with its checks and claims, and keeps a copy of
// every byte read. The copy's own growth is claimed from that stream too.
class TCopyingReader : public TStream {
 public:
  explicit TCopyingReader(TStream& origin) : FOrigin(origin) {}

  void ReadBuffer(void* buf, std::size_t n) override {
    FOrigin.ReadBuffer(buf, n);
    if (FBytes.size() + n > FBytes.capacity())
      FOrigin.Claim(std::max(FBytes.capacity() * 2, FBytes.size() + n));
    FBytes.append(static_cast<const char*>(buf), n);
  }
  void WriteBuffer(const void* /*buf*/, std::size_t /*n*/) override {
    throw EWriteError("読み込み中のメニューには書き込めません");
  }
  bool CanRead(std::uint64_t n) override { return FOrigin.CanRead(n); }
  void Claim(std::uint64_t n) override { FOrigin.Claim(n); }
  std::uint64_t MostLeft() override { return FOrigin.MostLeft(); }

  std::string Take() { return std::move(FBytes); }

 private:
  TStream& FOrigin;
  std::string FBytes;
};

// A menu's bytes read back into a menu, its allocations claimed from the stream they came from.
class TClaimingCopy : public TMemoryStream {
 public:
  TClaimingCopy(const std::string& bytes, TStream& origin)
      : TMemoryStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), FOrigin(origin) {}
  void Claim(std::uint64_t n) override { FOrigin.Claim(n); }

 private:
  TStream& FOrigin;
};

}  // namespace

std::string ReadMenuBytes(TStream& stream) {
  // The reads of TTrainingMenu::LoadFromStream, in the same order with the same errors; the
  // notes of a chord go in blocks, as a history holds millions of them.
  constexpr std::size_t kBlock = 256;
  TCopyingReader reader(stream);
  reader.ReadInt32();
  reader.ReadBytes("メニューの題名の長さ", TTrainingMenu::kMaxTextBytes);
  const std::int32_t chordCount = reader.ReadCount("メニューの和音の数");
  ReadItems(chordCount, "メニューの和音の数", [&] {
    const std::int32_t noteCount = reader.ReadCount("和音の音の数");
    reader.ExpectBytes(std::uint64_t{4} * static_cast<std::uint64_t>(noteCount), "和音の音の数",
                       noteCount);
    std::uint8_t notes[kBlock * 4];
    try {
      for (auto left = static_cast<std::size_t>(noteCount); left > 0;) {
        const std::size_t take = std::min(left, kBlock);
        reader.ReadBuffer(notes, take * 4);
        left -= take;
      }
    } catch (const EEndOfData&) {
      ThrowCountBeyondData("和音の音の数", noteCount);
    }
    reader.ReadBytes("和音の名前の長さ", TTrainingMenu::kMaxTextBytes);
  });
  return reader.Take();
}

std::shared_ptr<const TTrainingMenu> TMenuPool::Read(TStream& stream) {
  if (auto known = ReadKnown(stream)) return known;
  std::string bytes = ReadMenuBytes(stream);
  auto found = FMenus.find(bytes);
  if (found == FMenus.end()) {
    TClaimingCopy copy(bytes, stream);
    stream.Claim(sizeof(TTrainingMenu) + 2 * sizeof(void*));
    auto menu = std::make_shared<TTrainingMenu>();
    menu->LoadFromStream(copy);
    found = FMenus.emplace(std::move(bytes), std::move(menu)).first;
    Remember(*found);
  }
  FLastRead = &*found;
  return found->second;
}

std::shared_ptr<const TTrainingMenu> TMenuPool::ReadKnown(TStream& stream) {
  const auto comesNext = [&stream](const TEntry& entry) {
    const std::string& bytes = entry.first;
    const std::uint8_t* next = stream.Buffered(bytes.size());
    return next && std::memcmp(next, bytes.data(), bytes.size()) == 0;
  };
  const TEntry* known = nullptr;
  if (FLastRead && comesNext(*FLastRead)) {
    known = FLastRead;
  } else if (const std::uint8_t* next = stream.Buffered(kOpeningBytes)) {
    const std::string_view opening(reinterpret_cast<const char*>(next), kOpeningBytes);
    auto [candidate, end] = FByOpening.equal_range(opening);  // before next may move
    for (; candidate != end && !known; ++candidate)
      if (comesNext(*candidate->second)) known = candidate->second;
  }
  if (!known) return nullptr;
  stream.Pass(known->first.size());
  FLastRead = known;
  return known->second;
}

void TMenuPool::Remember(const TEntry& entry) {
  if (entry.first.size() >= kOpeningBytes)
    FByOpening.emplace(std::string_view(entry.first).substr(0, kOpeningBytes), &entry);
}

std::shared_ptr<const TTrainingMenu> TMenuPool::Share(
    const std::shared_ptr<const TTrainingMenu>& menu) {
  TMemoryStream stream;
  menu->SaveToStream(stream);
  std::string bytes(stream.Data().begin(), stream.Data().end());
  const auto [entry, added] = FMenus.try_emplace(std::move(bytes), menu);
  if (added) Remember(*entry);
  return entry->second;
}

void TMenuPool::Clear() {
  FLastRead = nullptr;
  FByOpening.clear();
  FMenus.clear();
}
