// Tonfalo: one instance, one main window, files in the user's folders or a portable folder.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <future>
#include <iostream>
#include <memory>

#include "CommandLine.h"
#include "DataFolders.h"
#include "DesktopIdentity.h"
#include "FileLook.h"
#include "MidiOutput.h"
#include "QtTranslation.h"
#include "RaiseRequest.h"
#include "SignalClose.h"
#include "Unit1.h"
#include "Unit2.h"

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
  const TDataFolders folders = FindDataFolders(ExecutableFolder(argv[0]));
  FolderWriteProblem(folders.Data);  // creates the folder; FormCreate reports a failure
  TMarkerLock dataLock = TMarkerLock::TakeAt(DataLockFileName(folders.Data));
  if (dataLock.Busy()) return 0;
  // Nothing shows whether another Tonfalo writes these files: starting could break them.
  const bool unguarded = !marker.Held() && !dataLock.Held();

  // A long history is read on a core of its own while Qt starts and the window is built.
  std::future<TLoadedHistory> records;
  const std::string recordsPath =
      QFile::encodeName(QDir(folders.Data).filePath(QStringLiteral("records.dat"))).toStdString();
  if (!unguarded && LookAtFile(recordsPath).State == TFileState::Present)
    records = std::async(std::launch::async, LoadHistory, recordsPath);

  QApplication application(argc, argv);
  ApplyDesktopIdentity();
  const auto qtJapanese = InstallQtJapanese();
  // From here on signals close the window the normal way, so that its saves run; one that
  // arrives while a report waits for a click closes the report too.
  TCloseOnSignals closeOnSignals;
  // Also on the terminal or in the session's log, for a start without anyone at the window.
  const auto report = [&closeOnSignals](const QString& text) {
    std::cerr << text.toStdString() << std::endl;
    if (closeOnSignals.Arrived()) return;  // ending: nobody is there to click it
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tonfalo"), text);
  };
  if (unguarded) {
    report(QStringLiteral("ほかの Tonfalo が動いていないか確かめられないため、起動できません。\n") +
           marker.Problem() + QLatin1Char('\n') + dataLock.Problem());
    return 1;
  }

  auto form = std::make_unique<TForm1>(folders, &MakeSystemMidiOutput, report, nullptr, nullptr,
                                       nullptr, std::move(records));
  closeOnSignals.SetWindow(form.get());
  auto dummyForm = std::make_unique<TDummyForm>(nullptr, std::move(marker));
  // A second start asks through this socket to bring the window to the front.
  auto raiseServer = std::make_unique<TRaiseServer>(
      form.get(), RaiseSocketName(dummyForm->HoldsMarker() ? MarkerFileName() : QString()));

  int status = 0;
  if (!closeOnSignals.Arrived()) {
    form->show();
    status = application.exec();
  }

  // The window writes its files and releases its objects; only then do the marker and the lock
  // go, so a start in the meantime ends as a second start and never reads a file being written.
  raiseServer.reset();
  form->hide();
  form.reset();
  dummyForm.reset();
  return status;
}
