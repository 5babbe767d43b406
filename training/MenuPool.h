#pragma once
// Shared, unchangeable menus for the records of a history: every record of a test of one menu
// carries that menu, and a long history holds tens of thousands of such copies. The pool keeps
// one menu per distinct stream form, so records whose menus are byte for byte the same share
// one object. A shared menu is never changed, so sharing it cannot be seen from outside, and
// it may be read (saved) on any thread.

#include <memory>
#include <string>
#include <string_view>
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
  void Clear();
  std::size_t Count() const { return FMenus.size(); }

 private:
  using TEntry = std::pair<const std::string, std::shared_ptr<const TTrainingMenu>>;
  // Menus whose first kOpeningBytes bytes are looked up before their whole bytes are compared.
  static constexpr std::size_t kOpeningBytes = 32;

  // The pooled menu whose bytes come next in stream, passed over, when the stream has them at
  // hand; nullptr otherwise. Bytes that are a pooled menu's stream form read as that menu, with
  // the same reads and checks, so they need not be read field by field.
  std::shared_ptr<const TTrainingMenu> ReadKnown(TStream& stream);
  void Remember(const TEntry& entry);

  std::unordered_map<std::string, std::shared_ptr<const TTrainingMenu>> FMenus;
  // The pooled menus of kOpeningBytes bytes or more by their opening bytes (views of the keys
  // of FMenus, whose nodes never move).
  std::unordered_multimap<std::string_view, const TEntry*> FByOpening;
  const TEntry* FLastRead = nullptr;  // a history holds runs of tests of one menu
};

// Copies one menu's stream form from stream without building the menu: the same reads, checks
// and errors as TTrainingMenu::LoadFromStream.
std::string ReadMenuBytes(TStream& stream);
