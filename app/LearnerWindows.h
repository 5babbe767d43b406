#pragma once
// One window at a time, the current learner's. A switch saves everything of the current learner
// exactly as at exit (the window is destroyed, its shutdown saves run), then builds the other
// learner's window on their folders, at the same place and size.

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

#include "Learners.h"
#include "MainWindow.h"

class TLearnerWindows : public QObject {
  Q_OBJECT

 public:
  // Makes a window on a learner's folders (the program passes its ports and reporter).
  using TMakeWindow = std::function<std::unique_ptr<TForm1>(const TDataFolders&)>;

  // learners must outlive this object. reporter: tells what failed outside a window.
  // dialogs: AskName and AskYesNo of the windows' hooks; empty ones ask in a dialog.
  TLearnerWindows(TLearners& learners, TMakeWindow make, TErrorReporter reporter,
                  TForm1::TLearnerHooks dialogs = {});
  ~TLearnerWindows() override;

  // Makes the current learner's window (not shown yet).
  void Open();
  TForm1* Window() const { return FWindow.get(); }
  // Destroys the window: its saves run.
  void Close();

  // Told of each new window (Open: before it is shown; a switch: after), and of none (nullptr)
  // while a switch has none.
  std::function<void(TForm1*)> OnWindowChanged;

  // The switch that the window's "切り替え" asks for; refused (false) while a test runs. Runs at
  // once: never call it from a handler of the window itself (the window asks through a queued
  // call).
  bool SwitchTo(int index);

 private:
  void MakeWindow();

  TLearners& FLearners;
  TMakeWindow FMake;
  TErrorReporter FReporter;
  TForm1::TLearnerHooks FDialogs;
  std::unique_ptr<TForm1> FWindow;
};
