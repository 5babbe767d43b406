// The main window's start-up and shutdown, the status line, the page lock and the menu lists.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <utility>

#include "Announcer.h"
#include "Controls.h"
#include "FileLook.h"
#include "FileStream.h"
#include "FlowLayout.h"
#include "KeepAside.h"
#include "MainWindow.h"
#include "PageControl.h"
#include "ProgressTab.h"

namespace {

// Stands in when the MIDI ports cannot be listed at all: no device, and nothing is sent.
class TNoMidiOutput : public TMidiOutput {
 public:
  std::vector<std::string> PortNames() override { return {}; }
  void OpenPort(std::int32_t index) override { throw NoSuchPortError(index); }
  void ClosePort() override {}
  void Send(std::uint32_t /*message*/) override {}
};

// Added to the report of a file this user may not read.
const char kMenusLeftAlone[] =
    "\n読む許可がないため、このファイルはそのまま残します（この回のメニューの変更は保存されません）"
    "。";
const char kConfigLeftAlone[] =
    "\n読む許可がないため、このファイルはそのまま残します（この回の設定は保存されません）。";

const char kPendingLeftAlone[] = "\n読む許可がないため、この回の記録は保存されません。";

// Free room below which a save of the data files may not fit: a save writes the whole file
// beside the old one before it replaces it.
constexpr std::uint64_t kRoomMargin = 256 * 1024;

std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
             ? static_cast<std::uint64_t>(st.st_size)
             : 0;
}

}  // namespace

TForm1::TForm1(const TDataFolders& folders, TMidiOutputFactory ports, TErrorReporter reporter,
               QWidget* parent, TTimerClock* clock, std::shared_ptr<TMidiClock> midiClock,
               std::future<TLoadedHistory> records)
    : QMainWindow(parent),
      FFolders(folders),
      FPorts(std::move(ports)),
      FMidiClock(midiClock ? std::move(midiClock) : MakeSteadyMidiClock()),
      FReporter(std::move(reporter)),
      FPreloadedRecords(std::move(records)) {
  if (!clock) {
    FOwnClock = std::make_unique<TSystemTimerClock>();
    clock = FOwnClock.get();
  }
  FClock = clock;
  FTestChordAlarm = FClock->NewAlarm([this] { Guard([&] { PlayTestChord(); }); });
  BuildControls();
  ConnectHandlers();
  FormCreate();
}

TForm1::~TForm1() {
  // From here on no handler runs, also while a failed save is being reported: a test still
  // running is dropped, and the controls and objects are about to go.
  FClosing = true;
  for (TTimer* timer : {Timer1, Timer2, Timer3, Timer4}) {
    timer->SetEnabled(false);
    timer->OnTimer = nullptr;
  }
  FTestChordAlarm.reset();
  FRetryAlarm.reset();

  FormDestroy();

  ListBox2->removeEventFilter(this);
  ListBox2->viewport()->removeEventFilter(this);
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
  PageControl1->OnChanging = nullptr;
  StringGrid1->OnDrawCell = nullptr;

  FinishOpening();

  // The owned objects, the most recently created first.
  const QList<QPushButton*> buttons =
      FlowPanel1->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) delete *it;
  FDevice.reset();
  FTrainer.reset();
  FRecords.reset();
  FMenus.reset();
}

void TForm1::Report(const QString& text) noexcept {
  try {
    if (FReporter) FReporter(text);
  } catch (...) {
    // A reporter that fails has nobody left to tell.
  }
}

void TForm1::FormCreate() {
  // Each step that can fail runs in its own guard: the failure is reported and start-up goes
  // on, so every object exists when the window opens.
  setWindowTitle(QStringLiteral("Tonfalo"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tonfalo"));
  SeedFromClock();
  for (QWidget* page : {TabSheet4, TabSheet5, TabSheet6})
    PageControl1->setTabVisible(PageControl1->indexOf(page), false);
  CheckFolders();
  // A program killed while saving left its temporary file; no save takes ten minutes.
  for (const std::string& path : {MenusFileName(), RecordsFileName(), PendingRecordsFileName(),
                                  JournalFileName(), ConfigFileName()})
    RemoveLeftoverTempFiles(path, 600);
  CheckRoom();

  FMenus = std::make_unique<TMenuManager>();
  FMenus->OnChange = [this](TMenuManager&) { Guard([&] { MenusChanged(); }); };
  LoadMenus();

  FRecords = std::make_unique<TRecordManager>();
  FRecords->OnChange = [this](TRecordManager&) {
    ++FRecordsVersion;
    Guard([&] { RecordsChanged(); });
    Guard([&] { TabSheet7->HistoryChanged(*FRecords); });
  };
  LoadRecords();
  if (!FJournal) {
    // A history read in part, or a pending file that continues a records.dat that could not be
    // read, may lack the tests the journal follows.
    RestoreFromJournal(*FRecords, FRecordsFile.Damaged || FRecordsFile.LeftAlone
                                      ? THistoryFile::ReadInPart
                                      : THistoryFile::Whole);
  }

  FTrainer = std::make_unique<TTrainer>();
  Guard([&] { UpdateScores(); });
  Label2->clear();

  try {
    FDevice = std::make_unique<TMidiDevice>(FPorts(), 16, FMidiClock);
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
    FDevice = std::make_unique<TMidiDevice>(std::make_unique<TNoMidiOutput>(), 16, FMidiClock);
  }
  for (const std::string& name : FDevice->DeviceNames())
    ListBox1->addItem(QString::fromStdString(name));
  ReadyToLoad(ConfigFileName(), FConfigFile, kConfigLeftAlone);
  if (FConfigFile.Damaged) {
    // Not to be opened at all (a pipe would wait for ever): the settings of a missing file.
    CheckBox1->setChecked(true);
    SetCheatAllowed(true);
  } else {
    Guard([&] { ReadSettings(); });  // a file it may not read reads as an empty one
  }
  Guard([&] { Button1Click(); });

  Guard([&] {
    if (FMenus->Count() == 0) FMenus->Add(MakeDefaultMenu());
  });
  Guard([&] {
    if (FMenus->Count() > 0) FTrainer->Start(FMenus->Items(0));
  });
  Guard([&] { BuildAnswerButtons(); });

  Timer2->SetEnabled(true);
  Timer3->SetEnabled(true);
  FStarted = true;
  if (FRecordsFile.Behind) SaveRecordsInBackground();
}

void TForm1::CheckFolders() {
  // Told now, the learner knows before practising that this session cannot be kept.
  QStringList folders{FFolders.Data};
  if (FFolders.Config != FFolders.Data) folders.prepend(FFolders.Config);
  for (const QString& folder : folders) {
    const QString problem = FolderWriteProblem(folder);
    if (problem.isEmpty()) continue;
    Report(folder + QStringLiteral(" に書き込めません: ") + problem +
           QStringLiteral("\n練習はできますが、終了するときにこの回の記録を保存できません。"));
  }
}

void TForm1::CheckRoom() {
  // Told before a test is taken: with the disk full, a finished test lives only in memory until
  // room is made and a save lands (SaveRecordsInBackground tries again).
  struct statvfs room {};
  const QByteArray folder = QFile::encodeName(FFolders.Data);
  if (::statvfs(folder.constData(), &room) != 0) return;  // CheckFolders tells why
  const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
  const std::uint64_t needed =
      FileSize(RecordsFileName()) + FileSize(MenusFileName()) + kRoomMargin;
  if (free >= needed) return;
  Report(FFolders.Data + QStringLiteral(" のディスクの空きが足りません (残り %1 KB)。\n"
                                        "このままではテストの記録を保存できません。"
                                        "空きを作ってから練習してください。")
                             .arg(free / 1024));
}

bool TForm1::ReadyToLoad(const std::string& path, TDataFileState& file, const char* leftAloneText) {
  const TFileLook look = LookAtFile(path);
  switch (look.State) {
    case TFileState::Missing:
      return false;
    case TFileState::Present:
      return true;
    case TFileState::NoPermission:
      file.LeftAlone = true;
      if (leftAloneText)
        Report(QString::fromUtf8(FileErrorText(path, "読め", look.Reason) + leftAloneText));
      return false;
    case TFileState::Unusable:
      // Like a damaged file: what it is stays aside at exit, under another name.
      file.Damaged = true;
      Report(QString::fromUtf8(FileErrorText(path, "読め", look.Reason)));
      return false;
  }
  return false;
}

void TForm1::LoadMenus() {
  const std::string path = MenusFileName();
  if (!ReadyToLoad(path, FMenusFile, kMenusLeftAlone)) return;
  try {
    FMenus->LoadFromFile(path);
  } catch (const std::exception& e) {
    // Keep what was read whole, show it, and keep the file aside at exit.
    FMenusFile.Damaged = true;
    Report(QString::fromUtf8(e.what()));
    FMenus->Changed();
  }
}

void TForm1::LoadRecords() {
  const std::string path = RecordsFileName();
  std::future<TLoadedHistory> preloaded = std::move(FPreloadedRecords);
  FHistoryFile = path;
  if (!ReadyToLoad(path, FRecordsFile, nullptr)) {
    if (FRecordsFile.LeftAlone) {
      LoadPendingRecords();
    } else if (!FRecordsFile.Damaged) {
      MergePendingRecords();
    }
    return;
  }
  TLoadedHistory loaded = preloaded.valid() ? preloaded.get() : LoadHistory(path);
  if (loaded.Path != path) loaded = LoadHistory(path);
  TakeLoadedHistory(loaded);
  MergePendingRecords();
}

bool TForm1::TakeLoadedHistory(TLoadedHistory& loaded) {
  FRecords->TakeEntries(*loaded.Records);
  if (loaded.Failure) {
    try {
      std::rethrow_exception(loaded.Failure);
    } catch (const std::exception& e) {
      // Keep what was read whole, show it, and keep the file aside at exit.
      FRecordsFile.Damaged = true;
      Report(QString::fromUtf8(e.what()));
    }
    FRecords->Changed();
    return false;
  }
  FRecords->Changed();
  if (loaded.Whole && loaded.Before && loaded.Before == loaded.After)
    FRecordsAsLoaded = {FRecordsVersion, *loaded.After};
  return true;
}

void TForm1::LoadPendingRecords() {
  // records.dat is never written over while it cannot be read: this session's tests, and those
  // of earlier sessions in the same case, are kept in a file of their own beside it.
  const std::string pending = PendingRecordsFileName();
  Report(QString::fromUtf8(
      FileErrorText(RecordsFileName(), "読め", LookAtFile(RecordsFileName()).Reason) +
      "\n読む許可がないため、このファイルはそのまま残します。この回の記録は " + pending +
      " に保存し、records.dat を読めるようになった次の起動で records.dat "
      "に移します。"));
  FHistoryFile = pending;
  // From here on the history's file is the pending file: a damaged one is kept aside before
  // its save; one this user may not read leaves nowhere to keep this session's tests.
  TDataFileState pendingFile;
  if (!ReadyToLoad(pending, pendingFile, kPendingLeftAlone)) {
    FRecordsFile.Damaged = pendingFile.Damaged;
    if (pendingFile.LeftAlone) FHistoryFile.clear();
    return;
  }
  TLoadedHistory loaded = LoadHistory(pending);
  TakeLoadedHistory(loaded);
}

void TForm1::MergePendingRecords() {
  // Tests kept beside records.dat while it could not be read join it now that it can.
  const std::string pending = PendingRecordsFileName();
  if (LookAtFile(pending).State == TFileState::Missing) return;
  TLoadedHistory loaded = LoadHistory(pending);
  if (loaded.Failure || !loaded.Whole) {
    // Left where it is, whole, for a later start or for the learner.
    Report(QString::fromUtf8(
        FileErrorText(pending, "読め", "ファイルが壊れているか、読む許可がありません") +
        "\nこのファイルの記録は records.dat に移さず、そのまま残します。"));
    return;
  }
  // The journal of the sessions that wrote the pending file belongs to its history.
  RestoreFromJournal(*loaded.Records, THistoryFile::Whole);
  if (!HoldsRun(*FRecords, *loaded.Records)) {
    for (std::int32_t i = 0; i < loaded.Records->Count(); ++i)
      FRecords->Append(loaded.Records->Items(i), loaded.Records->TimeOf(i));
  }
  FRecordsAsLoaded.reset();
  FRecords->Changed();
  FRecordsFile.Behind = true;
  // Written now, so the pending file and the journal of its history can go: a kill between
  // the two finds their tests in records.dat already (HoldsRun). When it cannot be written,
  // both stay, and the saves to come try again.
  try {
    if (FRecordsFile.Damaged) KeepAside(RecordsFileName());
    FRecordsFile.Damaged = false;
    FRecords->SaveToFile(RecordsFileName());
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
    return;
  }
  FRecordsFile.Behind = false;
  if (FJournal) FJournal->Remove();
  FJournal.reset();
  if (::unlink(pending.c_str()) != 0 && errno != ENOENT)
    Report(QString::fromUtf8(FileErrorText(pending, "削除でき", std::strerror(errno))));
}

bool TForm1::HoldsRun(const TRecordManager& history, const TRecordManager& run) {
  // The same tests at the same times, one after another, somewhere in history.
  const auto same = [&](std::int32_t at, std::int32_t i) {
    if (history.TimeOf(at) != run.TimeOf(i)) return false;
    TMemoryStream a, b;
    history.Items(at).SaveToStream(a);
    run.Items(i).SaveToStream(b);
    return a.Data() == b.Data();
  };
  if (run.Count() == 0) return true;
  for (std::int32_t start = 0; start + run.Count() <= history.Count(); ++start) {
    std::int32_t i = 0;
    while (i < run.Count() && same(start + i, i)) ++i;
    if (i == run.Count()) return true;
  }
  return false;
}

bool TForm1::RecordsFileIsCurrent() const {
  if (FRecordsFile.Damaged) return false;
  const std::optional<TFileIdentity> now = IdentityOf(FHistoryFile);
  if (!now) return false;
  for (const auto& known : {FRecordsAsLoaded, FSaver.Landed(FHistoryFile)})
    if (known && known->Tag == FRecordsVersion && known->File == *now) return true;
  return false;
}

void TForm1::FormDestroy() {
  FSaver.WaitForSaveInFlight();  // the saves below write the newest state themselves
  // Each save is tried whatever happened to the one before, and each failure is reported: a
  // library that cannot be written is no reason to lose the history. A damaged file is kept
  // aside under a second name before the save replaces it, so its name never stands empty.
  Reporting([&] {
    if (FMenusFile.LeftAlone) return;  // never written over while it cannot be read
    if (FMenusFile.Damaged) KeepAside(MenusFileName());
    FMenus->SaveToFile(MenusFileName());
  });
  Reporting([&] {
    if (FHistoryFile.empty()) return;
    // No history and nothing to keep: no pending file is made for nothing.
    if (FHistoryFile != RecordsFileName() && FRecords->Count() == 0 &&
        LookAtFile(FHistoryFile).State == TFileState::Missing)
      return;
    // A long history takes a second to compress: not again when the file already holds it.
    if (!RecordsFileIsCurrent()) {
      if (FRecordsFile.Damaged) KeepAside(FHistoryFile);
      FRecords->SaveToFile(FHistoryFile);
    }
    if (FJournal) FJournal->Remove();
  });
  Reporting([&] {
    if (FConfigFile.LeftAlone) return;
    if (FConfigFile.Damaged) KeepAside(ConfigFileName());
    WriteSettings();
  });
}

void TForm1::ShowStatus(const QString& text) {
  StatusBar1->showMessage(text);
  Announce(*this, text);
  Timer4->SetEnabled(true);
}

void TForm1::Timer4Timer() {
  Timer4->SetEnabled(false);
  StatusBar1->clearMessage();
}

void TForm1::PageControl1Changing(bool& allowChange) { allowChange = !Timer1->Enabled(); }

void TForm1::ApplyAuthorSwitch(bool on) {
  for (QWidget* page : {TabSheet4, TabSheet5, TabSheet6})
    PageControl1->setTabVisible(PageControl1->indexOf(page), on);
}

void TForm1::MenusChanged() {
  ListBox3->clear();
  ListBox4->clear();
  for (std::int32_t i = 0; i < FMenus->Count(); ++i) {
    const QString title = FromCp932(FMenus->Items(i).Title);
    ListBox3->addItem(title);
    ListBox4->addItem(title);
  }
  Timer2->SetTag(kNoSelectionSeen);
  Timer3->SetTag(kNoSelectionSeen);
  SaveMenusInBackground();
}

void TForm1::ListBox2KeyDown() { UpdateScores(); }

void TForm1::ListBox2MouseDown() { UpdateScores(); }
