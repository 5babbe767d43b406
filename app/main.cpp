// Tonfalo: one instance, one main window, files beside the executable.

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "MidiOutput.h"
#include "SignalClose.h"
#include "Unit1.h"
#include "Unit2.h"

int main(int argc, char* argv[]) {
  // A second start ends at once, before anything is shown, read or written.
  if (!IsFirstInstance()) return 0;

  QApplication application(argc, argv);
  auto form = std::make_unique<TForm1>(
      QCoreApplication::applicationDirPath(), &MakeSystemMidiOutput, [](const QString& text) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tonfalo"), text);
      });
  // Signals close the window from here on, before a second start can find this one.
  TCloseOnSignals closeOnSignals(form.get());
  auto dummyForm = std::make_unique<TDummyForm>();

  form->show();
  const int status = application.exec();

  // The marker goes first, then the window writes its files and releases its objects.
  dummyForm.reset();
  form->hide();
  form.reset();
  return status;
}
