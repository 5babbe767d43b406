// Tonfalo: one instance, one main window, files beside the executable.

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "DesktopIdentity.h"
#include "MidiOutput.h"
#include "SignalClose.h"
#include "Unit1.h"
#include "Unit2.h"

int main(int argc, char* argv[]) {
  // A second start ends at once, before anything is shown, read or written.
  if (!IsFirstInstance()) return 0;
  // Held from here on, so that a start a moment later ends too, before either reads a file.
  TMarkerLock marker = TMarkerLock::Take();
  if (!marker.Held() && !IsFirstInstance()) return 0;  // another start got there first

  QApplication application(argc, argv);
  ApplyDesktopIdentity();
  auto form = std::make_unique<TForm1>(
      QCoreApplication::applicationDirPath(), &MakeSystemMidiOutput, [](const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tonfalo"), text);
      });
  // Signals close the window the normal way from here on, so that its saves run.
  TCloseOnSignals closeOnSignals(form.get());
  auto dummyForm = std::make_unique<TDummyForm>(nullptr, std::move(marker));

  form->show();
  const int status = application.exec();

  // The marker goes first, then the window writes its files and releases its objects.
  dummyForm.reset();
  form->hide();
  form.reset();
  return status;
}
