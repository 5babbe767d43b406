#pragma once
// The result history and its file records.dat: one zlib stream whose payload is the entry count
// (i32) and per entry its time (8 raw bytes, binary64) and its record in the test record form.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "FileStream.h"
#include "MenuPool.h"
#include "ScoreTable.h"
#include "TestRecord.h"

// The whole history as it stood when taken: the entries' records (never changed once in the
// history, so shared rather than copied) and their times. Taking one copies two arrays of
// 100,000 small values; saving it reads nothing the history may change meanwhile, so it may be
// saved on another thread while the history grows.
struct THistorySnapshot {
  std::vector<std::shared_ptr<const TTestRecord>> Records;
  std::vector<TDateTime> Times;

  // The records.dat payload: the entry count, then per entry its time and its record.
  void SaveToStream(TStream& stream) const;
  // Atomic like TMenuManager::SaveToFile.
  void SaveToFile(const std::string& path) const;
};

// Records whose menus have the same stream form share one menu object (see TMenuPool), from
// the load and from Add on; the records' stream forms are what they would be with copies.
class TRecordManager {
 public:
  using TChangeEvent = std::function<void(TRecordManager& sender)>;

  // Fired after every Add and at the end of a successful load.
  TChangeEvent OnChange;
  // The clock Add stamps entries with: the local clock, or a fixed one in tests.
  std::function<TDateTime()> Clock = Now;

  // Appends a deep copy of the record with the current local time, then notifies.
  void Add(const TTestRecord& record);
  // Appends a deep copy of the record with the time given; no notification.
  void Append(const TTestRecord& record, TDateTime time);
  void Clear();  // no notification
  // Takes over the entries of other, which is left empty; no notification.
  void TakeEntries(TRecordManager& other);
  std::int32_t Count() const;
  // Index limits are the caller's; Items is borrowed, valid until Clear or a load.
  const TTestRecord& Items(std::int32_t i) const;
  TDateTime TimeOf(std::int32_t i) const;
  void Changed();

  // Clears, then reads the file. On a failure only the entries read whole remain, no
  // notification is sent and the error reaches the caller. A negative count is an ERangeError.
  // With readWhole, tells whether the entries read were all the file held (LoadCompressedFile).
  void LoadFromFile(const std::string& path, bool* readWhole = nullptr);
  // Atomic like TMenuManager::SaveToFile.
  void SaveToFile(const std::string& path) const;
  // The payload SaveToFile compresses, written to stream (a snapshot for a background save).
  void SaveToStream(TStream& stream) const;
  // The history as it stands, to be saved later or elsewhere.
  THistorySnapshot Snapshot() const;
  // The number of distinct menus the entries' records hold.
  std::size_t MenuCount() const { return FMenus.Count(); }

  // Fills the history's summary list (see SummaryLines) and returns it; valid until the next call.
  const std::vector<std::string>& BuildSummary(const TTrainingMenu& menu, const TScoreTable& table,
                                               const std::string& decimalSeparator);

 private:
  std::vector<std::string> FSummary;
  std::vector<std::shared_ptr<const TTestRecord>> FRecords;
  std::vector<TDateTime> FTimes;
  TMenuPool FMenus;  // every entry's menu
};

// A history read from its file, to be taken over (TakeEntries) by the history that shows it: a
// long history can be read on another thread while the window is built.
struct TLoadedHistory {
  std::string Path;
  std::unique_ptr<TRecordManager> Records;  // the entries read whole
  bool Whole = false;                       // they were all the file held, checksum and all
  std::optional<TFileIdentity> Before;      // the file as the read began
  std::optional<TFileIdentity> After;       // and as it ended
  std::exception_ptr Failure;               // what stopped the read, if anything did
};
// Reads path with TRecordManager::LoadFromFile; a failure is kept, not thrown.
TLoadedHistory LoadHistory(const std::string& path);
