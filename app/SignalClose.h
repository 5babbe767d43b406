#pragma once
// SIGTERM, SIGINT and SIGHUP (a desktop logout, Ctrl+C) close a window the normal way, so its
// shutdown saves run. The signal handler only writes a byte into a pipe; the window is closed on
// the GUI thread when the pipe becomes readable.

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSocketNotifier;

class TCloseOnSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; only one instance may exist at a time.
  explicit TCloseOnSignals(QWidget* window, QObject* parent = nullptr);
  // Restores the default handlers.
  ~TCloseOnSignals() override;

 private:
  void SignalArrived();

  QPointer<QWidget> FWindow;
  QSocketNotifier* FNotifier = nullptr;
};
