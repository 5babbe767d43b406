#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C) close a window the normal way, so its
// shutdown saves run. The signal handler only writes a byte into a pipe; the window is closed on
// the GUI thread when the pipe becomes readable. A report on screen then (a message box waiting
// for a click) is closed too: at a logout nobody is there to click it, and the process must end
// once its saves have run.

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

class TCloseOnSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; only one instance may exist at a time. window may come later.
  explicit TCloseOnSignals(QWidget* window = nullptr, QObject* parent = nullptr);
  // Restores the default handlers.
  ~TCloseOnSignals() override;

  // The window to close; closed at once when a signal has arrived already.
  void SetWindow(QWidget* window);
  // Whether a signal has arrived: from then on nothing should wait for a click.
  bool Arrived() const { return FArrived; }

 private:
  void SignalArrived();

  QPointer<QWidget> FWindow;
  bool FArrived = false;
  QSocketNotifier* FNotifier = nullptr;
};
