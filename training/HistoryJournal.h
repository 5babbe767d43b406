#pragma once
// Finished tests kept the moment they join the history. Saving a long history takes a while, so
// each new entry is also appended to a small journal beside records.dat with one write: a
// program killed or crashed before the next save of records.dat has landed loses none of them.
// The next start adds to the history the journal's entries its file does not hold yet, and the
// journal empties once a save of the history holds every entry in it.
//
// The journal is a file of this program alone, never read by anything else. Its header ties it
// to the history it follows: "TonfaloK" (8 bytes), the count of the history's entries before it
// (u32), the hash of the last of them (u32; 0 when there is none) and the CRC-32 of those 16
// bytes (u32). Then per entry its length (u32), the entry (its index in the history (i32), its
// time (8 raw bytes, binary64) and its record in the test record form), and the entry's CRC-32
// (u32). An entry's hash is the CRC-32 of its time and record bytes. Journals of the previous
// form, led by "TonfaloJ" alone, are read too; they are tied to no history.
//
// A journal that is damaged gives every entry in it that is still whole: the reader looks past a
// damaged entry for the next offset where a length, an entry and its CRC-32 check out. A journal
// that is damaged, that follows another history, or that is no journal at all (a pipe, a device,
// a file larger than any journal grows) is kept aside whole under another name, never removed.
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

// How much of records.dat the history given to Restore holds.
enum class THistoryFile {
  Whole,       // all of it, or there is no file: a new learner's history
  ReadInPart,  // the file was damaged or could not be read: entries may be missing at its end
};

struct TJournalRestore {
  std::int32_t Restored = 0;  // entries appended to the history
  // Empty when the journal was as this program leaves it. Otherwise the text to show: what was
  // wrong with the journal, what it gave back, and the name its file is now kept under.
  std::string Problem;
};

class THistoryJournal {
 public:
  // Larger than any journal grows between two saves of the history: a larger file is no journal.
  static constexpr std::uint64_t kMaxSize = 64u << 20;

  explicit THistoryJournal(std::string path);
  ~THistoryJournal();
  THistoryJournal(const THistoryJournal&) = delete;
  THistoryJournal& operator=(const THistoryJournal&) = delete;

  // history is what records.dat held; the journal learns its newest entry here, so Restore comes
  // before the first Append. Never blocks and never reads more than kMaxSize bytes.
  // When the journal follows this history, appends to it, in order, the journal's entries from
  // index history.Count() on (those before it were in the file already, and must be the
  // history's own), then makes the journal hold exactly those entries, under their places in the
  // history (atomically). A journal that follows another history gives nothing; one whose base
  // lies beyond a history read in part gives its entries after what was read.
  // Whatever is not as this program leaves it is kept aside first (name.damaged, name.damaged.1,
  // ...) and told in Problem. Throws EFileError or EWriteError with the text shown when the
  // journal cannot be kept aside (nothing is appended then, and the journal is left alone for the
  // rest of the session) or rewritten (the history then has what was appended).
  TJournalRestore Restore(TRecordManager& history, THistoryFile file);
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
  // The history's entries as far as the journal knows them: their count and the hash of the
  // last. A journal that starts afresh names them in its header.
  std::uint32_t FBaseCount = 0;
  std::uint32_t FBaseHash = 0;
  bool FLeftAlone = false;  // a journal that could not be kept aside is not touched
};
