#pragma once
// The result history and its file records.dat: one zlib stream whose payload is the entry count
// (i32) and per entry its time (8 raw bytes, binary64) and its record in the test record form.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DateTime.h"
#include "ScoreTable.h"
#include "TestRecord.h"

class TRecordManager {
 public:
  using TChangeEvent = std::function<void(TRecordManager& sender)>;

  // Fired after every Add and at the end of a successful load.
  TChangeEvent OnChange;
  // The clock Add stamps entries with: the local clock, or a fixed one in tests.
  std::function<TDateTime()> Clock = Now;

  // Appends a deep copy of the record with the current local time, then notifies.
  void Add(const TTestRecord& record);
  void Clear();  // no notification
  std::int32_t Count() const;
  // Index limits are the caller's; Items is borrowed, valid until Clear or a load.
  const TTestRecord& Items(std::int32_t i) const;
  TDateTime TimeOf(std::int32_t i) const;
  void Changed();

  // Clears, then reads the file. On a failure only the entries read whole remain, no
  // notification is sent and the error reaches the caller. A negative count is an ERangeError.
  void LoadFromFile(const std::string& path);
  // Atomic like TMenuManager::SaveToFile.
  void SaveToFile(const std::string& path) const;
  // The payload SaveToFile compresses, written to stream (a snapshot for a background save).
  void SaveToStream(TStream& stream) const;

  // Fills the history's summary list (see SummaryLines) and returns it; valid until the next call.
  const std::vector<std::string>& BuildSummary(const TTrainingMenu& menu, const TScoreTable& table,
                                               const std::string& decimalSeparator);

 private:
  std::vector<std::string> FSummary;
  std::vector<std::unique_ptr<TTestRecord>> FRecords;
  std::vector<TDateTime> FTimes;
};
