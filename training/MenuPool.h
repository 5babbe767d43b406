#pragma once
// Shared, unchangeable menus for the records of a history: every record of a test of one menu
// carries that menu, and a long history holds tens of thousands of such copies. The pool keeps
// one menu per distinct stream form, so records whose menus are byte for byte the same share
// one object. A shared menu is never changed, so sharing it cannot be seen from outside, and
// it may be read (saved) on any thread.

#include <memory>
#include <string>
#include <unordered_map>

#include "ByteStream.h"
#include "TrainingMenu.h"

class TMenuPool {
 public:
  // Reads one menu in its stream form from stream, with the checks and errors of
  // TTrainingMenu::LoadFromStream, and returns the pooled menu of those bytes.
  std::shared_ptr<const TTrainingMenu> Read(TStream& stream);
  // The pooled menu whose stream form is that of menu (menu itself when it is the first).
  std::shared_ptr<const TTrainingMenu> Share(const std::shared_ptr<const TTrainingMenu>& menu);
  void Clear() { FMenus.clear(); }
  std::size_t Count() const { return FMenus.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const TTrainingMenu>> FMenus;
};

// Copies one menu's stream form from stream without building the menu: the same reads, checks
// and errors as TTrainingMenu::LoadFromStream.
std::string ReadMenuBytes(TStream& stream);
