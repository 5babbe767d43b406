#include "LearnerWindows.h"

#include <QInputDialog>
#include <QMessageBox>
#include <utility>

TLearnerWindows::TLearnerWindows(TLearners& learners, TMakeWindow make, TErrorReporter reporter,
                                 TForm1::TLearnerHooks dialogs)
    : FLearners(learners),
      FMake(std::move(make)),
      FReporter(std::move(reporter)),
      FDialogs(std::move(dialogs)) {
  if (!FDialogs.AskName) {
    FDialogs.AskName = [this](const QString& label, const QString& text) -> std::optional<QString> {
      bool ok = false;
      const QString name = QInputDialog::getText(FWindow.get(), QStringLiteral("Tonfalo"), label,
                                                 QLineEdit::Normal, text, &ok);
      if (!ok) return std::nullopt;
      return name;
    };
  }
  if (!FDialogs.AskYesNo) {
    FDialogs.AskYesNo = [this](const QString& question) {
      return QMessageBox::question(FWindow.get(), QStringLiteral("Tonfalo"), question,
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    };
  }
}

TLearnerWindows::~TLearnerWindows() { Close(); }

void TLearnerWindows::Open() {
  MakeWindow();
  if (OnWindowChanged) OnWindowChanged(FWindow.get());
}

void TLearnerWindows::MakeWindow() {
  FWindow = FMake(FLearners.FoldersOf(FLearners.Current()));
  TForm1::TLearnerHooks hooks = FDialogs;
  hooks.List = &FLearners;
  // Queued: the asking window is destroyed by the switch, so it must have left its handler.
  hooks.SwitchTo = [this](int index) {
    QMetaObject::invokeMethod(
        this, [this, index] { SwitchTo(index); }, Qt::QueuedConnection);
  };
  FWindow->AttachLearners(std::move(hooks));
}

void TLearnerWindows::Close() {
  if (!FWindow) return;
  // Hidden, not closed: closing the last window would end the program.
  FWindow->hide();
  FWindow.reset();
}

bool TLearnerWindows::SwitchTo(int index) {
  if (!FWindow || index < 0 || index >= FLearners.Count() || index == FLearners.Current())
    return false;
  if (FWindow->TestRunning()) return false;
  const bool shown = FWindow->isVisible();
  const QRect place = FWindow->geometry();
  const Qt::WindowStates states = FWindow->windowState();
  // Everything of this learner is written first, as at exit; only then is the other's read.
  if (OnWindowChanged) OnWindowChanged(nullptr);
  Close();
  QString failure;
  try {
    FLearners.SetCurrent(index);
  } catch (const std::exception& e) {
    // Not kept for the next start; this session still opens the learner asked for.
    failure = QString::fromUtf8(e.what());
  }
  MakeWindow();
  FWindow->setGeometry(place);
  FWindow->setWindowState(states);
  if (shown) FWindow->show();
  // After show: a closing signal that came meanwhile closes this window, and the program ends.
  if (OnWindowChanged) OnWindowChanged(FWindow.get());
  if (!failure.isEmpty() && FReporter) FReporter(failure);
  return true;
}
