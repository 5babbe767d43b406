#pragma once
// Finished tests kept the moment they join the history. Saving a long history takes a while, so
// each new entry is also appended to a small journal beside records.dat with one write: a
// program killed or crashed before the next save of records.dat has landed loses none of them.
// The next start adds to the history the journal's entries its file does not hold yet, and the
// journal empties once a save of the history holds every entry in it.
//
// The journal is a file of this program alone, never read by anything else: "TonfaloJ" (8 bytes),
// then per entry its length (u32), the entry (its index in the history (i32), its time (8 raw
// bytes, binary64) and its record in the test record form), and the entry's CRC-32 (u32). A
// write cut short leaves a last entry that is not whole; it and anything after it are not read.
//
// The journal does not make the data lasting against a power cut on its own: it is not flushed
// to disk, which would pause the window on a busy disk. What the kernel holds survives the
// program; the history's own save, flushed before it replaces the file, follows within a second.

#include <cstdint>
#include <mutex>
#include <string>

#include "DateTime.h"
#include "RecordManager.h"
#include "TestRecord.h"

class THistoryJournal {
 public:
  explicit THistoryJournal(std::string path);
  ~THistoryJournal();
  THistoryJournal(const THistoryJournal&) = delete;
  THistoryJournal& operator=(const THistoryJournal&) = delete;

  // history is what records.dat held. Appends to it, in order, the journal's entries from index
  // history.Count() on (those before it were in the file already), then makes the journal hold
  // exactly those entries, under their places in the history (atomically). Returns how many it
  // appended; no notification. Throws EFileError or EWriteError with the text shown when the
  // journal cannot be read or rewritten; the history then has what was appended.
  std::int32_t Restore(TRecordManager& history);
  // Appends the history's entry index with one write. Throws EFileError or EWriteError with the
  // text shown; a failed write leaves the journal as it was.
  void Append(std::int32_t index, TDateTime time, const TTestRecord& record);
  // A save holding the history's first count entries has landed; may be told on any thread.
  // When every entry in the journal is among them, the journal empties.
  void Covered(std::int32_t count) noexcept;
  // The history's file holds every entry: the journal goes.
  void Remove() noexcept;

  const std::string& Path() const { return FPath; }

 private:
  void OpenForAppend();  // with FLock held
  void Close() noexcept;

  const std::string FPath;
  std::mutex FLock;
  int FFd = -1;
  std::uint64_t FSize = 0;       // the journal's bytes while open
  std::int32_t FLastIndex = -1;  // the highest index the journal holds; -1 when empty
};
