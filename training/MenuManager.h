#pragma once
// The menu library and its file menus.dat: one zlib stream whose payload is the menu count
// (i32) and that many menus in the menu stream form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileStream.h"
#include "TrainingMenu.h"

class TMenuManager {
 public:
  using TChangeEvent = std::function<void(TMenuManager& sender)>;

  // Fired after every Add, Delete and Clear and at the end of a successful load.
  TChangeEvent OnChange;

  void Add(std::unique_ptr<TTrainingMenu> menu);
  // Throws ERangeError for an index outside 0..Count()-1, before anything changes.
  void Delete(std::int32_t i);
  void Clear();
  std::int32_t Count() const;
  // Borrowed; valid until the next change of the library. Throws ERangeError when out of range.
  const TTrainingMenu& Items(std::int32_t i) const;
  void Changed();

  // Clears (notifying), then reads the file. A count of 0 or less is an empty library. On a
  // failure the menus read whole stay, the one being read is dropped, no closing notification
  // is sent and the error (EFileError, EReadError, ECompressionError) reaches the caller.
  void LoadFromFile(const std::string& path, TLoadExtent extent = TLoadExtent::UpToLastItem);
  // Writes a temporary file beside path, syncs it and renames it over path; on failure the old
  // file is left as it was and the error reaches the caller. Sends no notification.
  void SaveToFile(const std::string& path) const;
  // The payload SaveToFile compresses, written to stream (a snapshot for a background save).
  void SaveToStream(TStream& stream) const;

 private:
  std::vector<std::unique_ptr<TTrainingMenu>> FMenus;
};
