// Keeping each change at once: after every finished test and every change of the menu library
// the file is written in the background, so a crash or a killed session loses at most the test
// in progress. The exit still saves everything itself (FormDestroy).

#include <QMetaObject>

#include "MainWindow.h"

namespace {

// How long after asking for a save of the history the window checks that it landed.
constexpr std::int64_t kSaveRetryMs = 10000;

}  // namespace

void TForm1::SaveMenusInBackground() {
  // Not during start-up: the load's own notifications would save a library half read. And a
  // file found damaged waits for the exit, which keeps it aside before writing over it.
  if (!FStarted || FMenusFile.Damaged || FMenusFile.LeftAlone) return;
  FSaver.Save(MenusFileName(), SnapshotPayload(*FMenus));
}

void TForm1::SaveRecordsInBackground() {
  if (!FStarted || FRecordsFile.Damaged || FHistoryFile.empty()) return;
  // A save that fails (a full disk, say) is asked for again until one lands: until then the
  // newest tests live only in memory.
  if (!FRetryAlarm) FRetryAlarm = FClock->NewAlarm([this] { Guard([&] { RetryRecordsSave(); }); });
  FRetryAlarm->Arm(FClock->NowMs() + kSaveRetryMs);
  // The snapshot shares the history's records, which never change once added; the worker puts
  // them in their stream form.
  FSaver.Save(
      FHistoryFile, [snapshot = FRecords->Snapshot()] { return SnapshotPayload(snapshot); },
      FRecordsVersion,
      [journal = FJournal, count = FRecords->Count()] {
        if (journal) journal->Covered(count);
      });
}

void TForm1::RetryRecordsSave() {
  if (RecordsFileIsCurrent()) return;
  SaveRecordsInBackground();
}

void TForm1::RestoreFromJournal(TRecordManager& history, THistoryFile read) {
  // Tests finished since the last save of records.dat that landed, by a program that never
  // reached its exit. Their file stays aside when damaged, so they are added to what was read;
  // a file read in part (or not at all) may lack the tests the journal follows.
  FJournal = std::make_shared<THistoryJournal>(JournalFileName());
  const std::int32_t fromFile = history.Count();
  try {
    const TJournalRestore restored = FJournal->Restore(history, read);
    // A journal that was damaged or no journal at all: what it gave and where it now lies.
    if (!restored.Problem.empty()) Report(QString::fromUtf8(restored.Problem));
  } catch (const std::exception& e) {
    FJournalFailing = true;
    Report(QString::fromUtf8(e.what()));
  }
  if (history.Count() > fromFile && &history == FRecords.get()) {
    FRecordsFile.Behind = true;
    FRecordsAsLoaded.reset();  // the file no longer holds the history
    FRecords->Changed();
  }
}

void TForm1::KeepInJournal() {
  if (!FJournal) return;
  const std::int32_t newest = FRecords->Count() - 1;
  try {
    FJournal->Append(newest, FRecords->TimeOf(newest), FRecords->Items(newest));
    FJournalFailing = false;
  } catch (const std::exception& e) {
    if (!FJournalFailing) Report(QString::fromUtf8(e.what()));
    FJournalFailing = true;
  }
}

void TForm1::BackgroundSaveFailed(const std::string& text) {
  // On the saver's thread: the report is shown on the window's.
  QMetaObject::invokeMethod(
      this,
      [this, message = QString::fromUtf8(text)] {
        if (!FClosing) Report(message);
      },
      Qt::QueuedConnection);
}
