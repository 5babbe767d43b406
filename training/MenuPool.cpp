#include "MenuPool.h"

#include <cstring>

namespace {

// The checks of TTrainingMenu::LoadFromStream: at least a note count and a name length per chord.
constexpr std::uint64_t kMinChordBytes = 8;

void AppendInt32(std::string& bytes, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const char le[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                      static_cast<char>(u >> 24)};
  bytes.append(le, 4);
}

void AppendBytes(std::string& bytes, const std::string& text) {
  AppendInt32(bytes, static_cast<std::int32_t>(text.size()));
  bytes += text;
}

}  // namespace

std::string ReadMenuBytes(TStream& stream) {
  std::string bytes;
  AppendInt32(bytes, stream.ReadInt32());
  AppendBytes(bytes, stream.ReadBytes("メニューの題名の長さ"));
  const std::int32_t chordCount = stream.ReadCount(kMinChordBytes, "メニューの和音の数");
  AppendInt32(bytes, chordCount);
  for (std::int32_t i = 0; i < chordCount; ++i) {
    const std::int32_t noteCount = stream.ReadCount(4, "和音の音の数");
    AppendInt32(bytes, noteCount);
    const std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(noteCount) * 4);
    if (noteCount > 0)
      stream.ReadBuffer(bytes.data() + at, static_cast<std::size_t>(noteCount) * 4);
    AppendBytes(bytes, stream.ReadBytes("和音の名前の長さ"));
  }
  return bytes;
}

std::shared_ptr<const TTrainingMenu> TMenuPool::Read(TStream& stream) {
  std::string bytes = ReadMenuBytes(stream);
  auto found = FMenus.find(bytes);
  if (found != FMenus.end()) return found->second;
  TMemoryStream copy(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  auto menu = std::make_shared<TTrainingMenu>();
  menu->LoadFromStream(copy);
  std::shared_ptr<const TTrainingMenu> shared = std::move(menu);
  FMenus.emplace(std::move(bytes), shared);
  return shared;
}

std::shared_ptr<const TTrainingMenu> TMenuPool::Share(
    const std::shared_ptr<const TTrainingMenu>& menu) {
  TMemoryStream stream;
  menu->SaveToStream(stream);
  std::string bytes(stream.Data().begin(), stream.Data().end());
  return FMenus.try_emplace(std::move(bytes), menu).first->second;
}
