// The main window's start-up and shutdown, the status line, the page lock and the menu lists.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Controls.h"
#include "FlowLayout.h"
#include "PageControl.h"
#include "ProgressTab.h"
#include "Unit1.h"

namespace {

// Stands in when the MIDI ports cannot be listed at all: no device, and nothing is sent.
class TNoMidiOutput : public TMidiOutput {
 public:
  std::vector<std::string> PortNames() override { return {}; }
  void OpenPort(std::int32_t index) override { throw NoSuchPortError(index); }
  void ClosePort() override {}
  void Send(std::uint32_t /*message*/) override {}
};

}  // namespace

TForm1::TForm1(const QString& folder, TMidiOutputFactory ports, TErrorReporter reporter,
               QWidget* parent, TTimerClock* clock, std::shared_ptr<TMidiClock> midiClock)
    : QMainWindow(parent),
      FFolder(folder),
      FPorts(std::move(ports)),
      FMidiClock(midiClock ? std::move(midiClock) : MakeSteadyMidiClock()),
      FReporter(std::move(reporter)) {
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

std::string TForm1::ConfigFileName() const {
  return QFile::encodeName(QDir(FFolder).filePath(QStringLiteral("config.ini"))).toStdString();
}

std::string TForm1::RecordsFileName() const {
  return QFile::encodeName(QDir(FFolder).filePath(QStringLiteral("records.dat"))).toStdString();
}

std::string TForm1::MenusFileName() const {
  return QFile::encodeName(QDir(FFolder).filePath(QStringLiteral("menus.dat"))).toStdString();
}

void TForm1::FormCreate() {
  // Each step that can fail runs in its own guard: the failure is reported and start-up goes
  // on, so every object exists when the window opens.
  setWindowTitle(QStringLiteral("Tonfalo"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Tonfalo"));
  SeedFromClock();
  for (QWidget* page : {TabSheet4, TabSheet5, TabSheet6})
    PageControl1->setTabVisible(PageControl1->indexOf(page), false);

  FMenus = std::make_unique<TMenuManager>();
  FMenus->OnChange = [this](TMenuManager&) { Guard([&] { MenusChanged(); }); };
  LoadMenus();

  FRecords = std::make_unique<TRecordManager>();
  FRecords->OnChange = [this](TRecordManager&) {
    Guard([&] { RecordsChanged(); });
    Guard([&] { TabSheet7->HistoryChanged(*FRecords); });
  };
  LoadRecords();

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
  Guard([&] { ReadSettings(); });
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
  FBackgroundSaves = true;
}

void TForm1::LoadMenus() {
  const std::string path = MenusFileName();
  if (!std::filesystem::exists(path)) return;
  try {
    FMenus->LoadFromFile(path);
  } catch (const std::exception& e) {
    // Keep what was read whole, show it, and keep the file aside at exit.
    FMenusDamaged = true;
    Report(QString::fromUtf8(e.what()));
    FMenus->Changed();
  }
}

void TForm1::LoadRecords() {
  const std::string path = RecordsFileName();
  if (!std::filesystem::exists(path)) return;
  try {
    FRecords->LoadFromFile(path);
  } catch (const std::exception& e) {
    FRecordsDamaged = true;
    Report(QString::fromUtf8(e.what()));
    FRecords->Changed();
  }
}

void TForm1::KeepDamagedFile(const std::string& path) {
  // The file could not be read whole at start-up; what it held beyond the part read would be
  // lost by writing over it, so it moves aside first: name.damaged, then name.damaged.1, ...
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  std::string kept = path + ".damaged";
  for (int n = 1; std::filesystem::exists(kept, error); ++n)
    kept = path + ".damaged." + std::to_string(n);
  std::filesystem::rename(path, kept, error);
  if (error)
    throw EFileError("壊れたファイルを " + kept + " として残せませんでした: " + error.message());
}

void TForm1::FormDestroy() {
  FSaver.WaitForSaveInFlight();  // the saves below write the newest state themselves
  // A failing save skips the later ones.
  try {
    if (FMenusDamaged) KeepDamagedFile(MenusFileName());
    FMenus->SaveToFile(MenusFileName());
    if (FRecordsDamaged) KeepDamagedFile(RecordsFileName());
    FRecords->SaveToFile(RecordsFileName());
    WriteSettings();
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
  }
}

void TForm1::ShowStatus(const QString& text) {
  StatusBar1->showMessage(text);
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
  Timer2->SetTag(-255);
  Timer3->SetTag(-255);
  SaveMenusInBackground();
}

void TForm1::ListBox2KeyDown() { UpdateScores(); }

void TForm1::ListBox2MouseDown() { UpdateScores(); }
