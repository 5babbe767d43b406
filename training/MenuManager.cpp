/*
 * Holds an ordered list of owned menus and moves it to and from a compressed file. Add, Delete and
 * Clear each finish in Changed, which calls OnChange when one is set. Loading empties the list
 * first and then fills it menu by menu.
 */
#include "MenuManager.h"

#include <stdexcept>

#include "Errors.h"
#include "FileStream.h"

namespace {

void CheckMenuIndex(std::int32_t i, std::size_t count) {
  if (i < 0 || static_cast<std::size_t>(i) >= count) {
    throw ERangeError("メニューの番号が範囲外です (" + std::to_string(i) + ")");
  }
}

}  // namespace

void TMenuManager::Add(std::unique_ptr<TTrainingMenu> menu) {
  if (!menu) throw std::invalid_argument("追加するメニューがありません");
  FMenus.push_back(std::move(menu));
  Changed();
}

void TMenuManager::Delete(std::int32_t i) {
  CheckMenuIndex(i, FMenus.size());
  FMenus.erase(FMenus.begin() + i);
  Changed();
}

void TMenuManager::Clear() {
  FMenus.clear();
  Changed();
}

std::int32_t TMenuManager::Count() const { return static_cast<std::int32_t>(FMenus.size()); }

const TTrainingMenu& TMenuManager::Items(std::int32_t i) const {
  CheckMenuIndex(i, FMenus.size());
  return *FMenus[static_cast<std::size_t>(i)];
}

void TMenuManager::Changed() {
  if (OnChange) OnChange(*this);
}

void TMenuManager::LoadFromFile(const std::string& path, TLoadExtent extent) {
  Clear();
  LoadCompressedFile(
      path,
      [&](TStream& stream) {
        const std::int32_t count = stream.ReadInt32();
        // A count of 0 or less is an empty library, not an error. A count larger than what follows
        // shows when the data ends; the menus read whole until then stay.
        ReadItems(count, "メニューの数", [&] {
          stream.Claim(sizeof(TTrainingMenu));
          auto menu = std::make_unique<TTrainingMenu>();
          // The menu joins the list only after this returns; if it throws, the unique_ptr frees
          // the half-read menu.
          menu->LoadFromStream(stream);
          MakeRoom(stream, FMenus, static_cast<std::size_t>(count));
          FMenus.push_back(std::move(menu));
        });
      },
      extent);
  // Not reached when reading throws. A successful load therefore notifies twice: from Clear with
  // an empty list, and here with the loaded one.
  Changed();
}

void TMenuManager::SaveToFile(const std::string& path) const {
  SaveCompressedFile(path, [&](TStream& stream) { SaveToStream(stream); });
}

void TMenuManager::SaveToStream(TStream& stream) const {
  // The count goes first because LoadFromFile reads it before the menus.
  stream.WriteInt32(Count());
  for (const auto& menu : FMenus) menu->SaveToStream(stream);
}
