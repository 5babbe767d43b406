/*
 * Turns process signals into ordinary work on the Qt event loop. The constructor opens the pipe
 * and attaches the notifier before installing OnCloseSignal, so a byte always has a reader.
 * SignalArrived then rejects visible dialogs and closes the window. The destructor undoes these
 * steps in reverse.
 */
#include "SignalClose.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace {

// The write end is read by the signal handler, which may touch nothing else.
volatile std::sig_atomic_t gSignalWriteEnd = -1;
int gSignalReadEnd = -1;

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnCloseSignal(int /*signal*/) {
  // write() may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const char byte = 1;
  if (gSignalWriteEnd >= 0) {
    // A full pipe loses nothing: the bytes already waiting wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(gSignalWriteEnd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TCloseOnSignals::TCloseOnSignals(QWidget* window, QObject* parent)
    : QObject(parent), FWindow(window) {
  int fds[2];
  // O_NONBLOCK keeps the handler from stalling on a full pipe and ends SignalArrived's read loop
  // once it is empty.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("シグナルを受けるパイプを作れませんでした");
  gSignalReadEnd = fds[0];
  gSignalWriteEnd = fds[1];
  FNotifier = new QSocketNotifier(gSignalReadEnd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TCloseOnSignals::SignalArrived);

  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kCloseSignals) ::sigaction(signal, &action, nullptr);
}

TCloseOnSignals::~TCloseOnSignals() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kCloseSignals) ::sigaction(signal, &action, nullptr);
  delete FNotifier;
  const int writeEnd = gSignalWriteEnd;
  gSignalWriteEnd = -1;
  ::close(writeEnd);
  ::close(gSignalReadEnd);
  gSignalReadEnd = -1;
}

void TCloseOnSignals::SetWindow(QWidget* window) {
  FWindow = window;
  if (FArrived && FWindow) FWindow->close();
}

void TCloseOnSignals::SignalArrived() {
  char buffer[64];
  // Bytes left behind would activate the notifier again; several signals collapse into one close.
  while (::read(gSignalReadEnd, buffer, sizeof buffer) > 0) {
  }
  FArrived = true;
  // A dialog waiting for a click runs an event loop of its own, which would keep the window's
  // from ending.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
      dialog->reject();
  }
  if (FWindow) FWindow->close();
}
