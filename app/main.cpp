// Tonfalo: one instance, one main window, files in the user's folders or a portable folder.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <optional>

#include "CommandLine.h"
#include "DataFolders.h"
#include "DesktopIdentity.h"
#include "FileLook.h"
#include "LearnerWindows.h"
#include "Learners.h"
#include "MainWindow.h"
#include "MidiOutput.h"
#include "QtTranslation.h"
#include "RaiseRequest.h"
#include "RtMidiOutput.h"
#include "SignalClose.h"
#include "SingleInstance.h"

int main(int argc, char* argv[]) {
  // --help and --version: no display, no file, no lock.
  if (const auto status = AnswerCommandLine(argc, argv, std::cout)) return *status;

  // A second start ends at once, before anything is shown, read or written, and brings the
  // running window to the front.
  if (!IsFirstInstance()) {
    RequestRaise(RaiseSocketName(MarkerFileName()));
    return 0;
  }
  // Held from here on, so that a start a moment later ends too, before either reads a file.
  TMarkerLock marker = TMarkerLock::Take();
  if (marker.Busy()) {  // another start got there first
    RequestRaise(RaiseSocketName(marker.Path()));
    return 0;
  }

  // The lock beside the data files: another program that could not see this one's marker (a
  // marker that cannot be opened, another runtime folder) still never writes the same files.
  // Taken at the top data folder, it covers every learner's folder (learners/<n> beneath it).
  const TDataFolders top = FindDataFolders(ExecutableFolder(argv[0]));
  FolderWriteProblem(top.Data);  // creates the folder; FormCreate reports a failure
  TMarkerLock dataLock = TMarkerLock::TakeAt(DataLockFileName(top.Data));
  if (dataLock.Busy()) return 0;
  // Nothing shows whether another Tonfalo writes these files: starting could break them.
  const bool unguarded = !marker.Held() && !dataLock.Held();

  // The learners, and whose files this start opens. A list that cannot be read is never
  // written over: the program then runs as the first learner's, without the list.
  std::optional<TLearners> learners;
  QString learnersProblem;
  try {
    learners = TLearners::Load(top);
  } catch (const std::exception& e) {
    learnersProblem = QString::fromUtf8(e.what());
  }
  const TDataFolders folders = learners ? learners->FoldersOf(learners->Current()) : top;

  // Before the first thread of ours: a change of the environment while another thread reads it is
  // a race, and listing MIDI ports must never start a JACK server.
  KeepJackServerStopped();
  // A long history is read on a core of its own while Qt starts and the window is built.
  std::future<TLoadedHistory> records;
  const std::string recordsPath = folders.RecordsFile();
  if (!unguarded && LookAtFile(recordsPath).State == TFileState::Present)
    records = std::async(std::launch::async, LoadHistory, recordsPath);
  // The system's ports are listed once the settings page asks for them (or a saved device is not
  // the built-in synthesizer): a learner who plays on the synthesizer never starts their clients.
  const TMidiOutputFactory ports = MakeSystemMidiOutput;

  QApplication application(argc, argv);
  const auto qtJapanese = InstallQtJapanese();
  // From here on signals close the window the normal way, so that its saves run; one that
  // arrives while a report waits for a click closes the report too.
  TCloseOnSignals closeOnSignals;
  // Also on the terminal or in the session's log, for a start without anyone at the window.
  // Through stdio: the ports' listing silences std::cerr for a moment.
  const auto report = [&closeOnSignals](const QString& text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    if (closeOnSignals.Arrived()) return;  // ending: nobody is there to click it
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tonfalo"), text);
  };
  if (unguarded) {
    report(QStringLiteral("ほかの Tonfalo が動いていないか確かめられないため、起動できません。\n") +
           marker.Problem() + QLatin1Char('\n') + dataLock.Problem());
    return 1;
  }

  if (!learnersProblem.isEmpty()) {
    report(learnersProblem +
           QStringLiteral("\n学習者の一覧を使わずに、最初の学習者のファイルで始めます。"));
  }

  // The learner's window; another learner's replaces it on a switch.
  const auto makeWindow = [&](const TDataFolders& learnerFolders) {
    return std::make_unique<TForm1>(learnerFolders, ports, report, nullptr, nullptr, nullptr,
                                    std::move(records));
  };
  std::unique_ptr<TForm1> onlyForm;  // without a list of learners
  std::unique_ptr<TLearnerWindows> windows;
  std::unique_ptr<TRaiseServer> raiseServer;
  if (learners) {
    windows = std::make_unique<TLearnerWindows>(*learners, makeWindow, report);
    windows->OnWindowChanged = [&](TForm1* window) {
      if (raiseServer) raiseServer->SetWindow(window);
      closeOnSignals.SetWindow(window);
    };
    windows->Open();
  } else {
    onlyForm = makeWindow(folders);
    closeOnSignals.SetWindow(onlyForm.get());
  }
  const auto window = [&]() -> TForm1* { return windows ? windows->Window() : onlyForm.get(); };
  auto dummyForm = std::make_unique<TDummyForm>(nullptr, std::move(marker));
  // A second start asks through this socket to bring the window to the front.
  raiseServer = std::make_unique<TRaiseServer>(
      window(), RaiseSocketName(dummyForm->HoldsMarker() ? MarkerFileName() : QString()));

  int status = 0;
  if (!closeOnSignals.Arrived()) {
    ApplyDesktopIdentityOnceShown(*window());
    window()->show();
    status = application.exec();
  }

  // The window writes its files and releases its objects; only then do the marker and the lock
  // go, so a start in the meantime ends as a second start and never reads a file being written.
  raiseServer.reset();
  if (windows) windows->Close();
  if (onlyForm) {
    onlyForm->hide();
    onlyForm.reset();
  }
  dummyForm.reset();
  return status;
}
