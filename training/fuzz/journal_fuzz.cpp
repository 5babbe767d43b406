// Feeds the history's journal to its reader, after a history of two tests (see JournalFuzz.h for
// how an input becomes the file). The reader must never crash, hang or allocate without bound.
// What it reports as wrong it has kept aside byte for byte; what it takes back, it keeps in the
// journal at the places the tests now have: a second start from the same history takes back the
// same tests and finds nothing wrong.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteStream.h"
#include "FuzzSupport.h"
#include "HistoryJournal.h"
#include "JournalFuzz.h"
#include "RecordManager.h"

namespace {

TMemoryStream FormsFrom(const TRecordManager& history, std::int32_t first) {
  TMemoryStream forms;
  for (std::int32_t i = first; i < history.Count(); ++i) {
    forms.WriteDouble(history.TimeOf(i));
    history.Items(i).SaveToStream(forms);
  }
  return forms;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/records.journal";
  const std::string kept = path + ".damaged";
  std::filesystem::remove(kept);
  const std::vector<std::uint8_t> journal = JournalFromInput(data, size);
  WriteWholeFile(path, journal.data(), journal.size());
  TRecordManager history = JournalFuzzHistory();
  TJournalRestore restored;
  try {
    restored = THistoryJournal(path).Restore(history, THistoryFile::Whole);
  } catch (const std::runtime_error&) {
    return 0;  // refused: EReadError, EFileError, EWriteError
  }
  if (history.Count() != 2 + restored.Restored) std::abort();
  // Nothing is lost: what was wrong is kept whole.
  if (restored.Problem.empty() == std::filesystem::exists(kept)) std::abort();
  if (!restored.Problem.empty() && FileBytes(kept) != journal) std::abort();

  TRecordManager again = JournalFuzzHistory();
  const TJournalRestore second = THistoryJournal(path).Restore(again, THistoryFile::Whole);
  if (second.Restored != restored.Restored || !second.Problem.empty()) std::abort();
  if (FormsFrom(again, 2).Data() != FormsFrom(history, 2).Data()) std::abort();
  return 0;
}
