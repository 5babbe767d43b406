// Feeds the history's journal to its reader, after a history of two tests. The reader must never
// crash, hang or allocate without bound. What it takes back, it keeps in the journal at the
// places the tests now have: a second start from the same history takes back the same tests.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "ByteStream.h"
#include "FuzzSupport.h"
#include "HistoryJournal.h"
#include "RecordManager.h"

namespace {

TRecordManager TwoTests() {
  TRecordManager history;
  TTrainingMenu menu;
  menu.Title = "two";
  menu.QuestionCount = 1;
  const std::int32_t notes[] = {60, 64, 67};
  menu.AddChord(notes, "C");
  TTestRecord record;
  record.Prepare(menu);
  history.Append(record, 46000.5);
  history.Append(record, 46001.5);
  return history;
}

TMemoryStream FormsFrom(const TRecordManager& history, std::int32_t first) {
  TMemoryStream forms;
  for (std::int32_t i = first; i < history.Count(); ++i) {
    forms.WriteDouble(history.TimeOf(i));
    history.Items(i).SaveToStream(forms);
  }
  return forms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/records.journal";
  WriteWholeFile(path, data, size);
  TRecordManager history = TwoTests();
  std::int32_t restored = 0;
  try {
    restored = THistoryJournal(path).Restore(history);
  } catch (const std::runtime_error&) {
    return 0;  // refused: EReadError, EFileError, EWriteError
  }
  if (history.Count() != 2 + restored) std::abort();
  TRecordManager again = TwoTests();
  if (THistoryJournal(path).Restore(again) != restored) std::abort();
  if (FormsFrom(again, 2).Data() != FormsFrom(history, 2).Data()) std::abort();
  return 0;
}
