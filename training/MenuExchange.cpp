#include "MenuExchange.h"

#include <memory>
#include <vector>

void ExportMenus(const std::string& path, std::span<const TTrainingMenu* const> menus) {
  TMenuManager file;
  for (const TTrainingMenu* menu : menus) file.Add(menu->Clone());
  file.SaveToFile(path);
}

std::int32_t ImportMenus(const std::string& path, TMenuManager& library) {
  // Everything is read into a library of its own first; only a file whole to its checksum gets
  // further, as a file handed over is taken all or nothing.
  TMenuManager file;
  file.LoadFromFile(path, TLoadExtent::WholeStream);
  std::vector<std::unique_ptr<TTrainingMenu>> menus;
  menus.reserve(static_cast<std::size_t>(file.Count()));
  for (std::int32_t i = 0; i < file.Count(); ++i) menus.push_back(file.Items(i).Clone());
  for (auto& menu : menus) library.Add(std::move(menu));
  return static_cast<std::int32_t>(menus.size());
}
