#pragma once
// A second start brings the running window to the front: it connects to a local socket beside
// the instance lock, and the running program raises and activates its window on the connection.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLocalServer;

// The socket's path for the instance lock at lockPath.
QString RaiseSocketName(const QString& lockPath);

// Asks the program listening at name to raise its window; false when nobody answered within
// waitMs. Needs no application object, so a second start can ask before the toolkit starts.
bool RequestRaise(const QString& name, int waitMs = 1000);

// Listens at name for as long as it exists and raises window on every request. Only the holder
// of the instance lock may listen: a socket left at name by a program that died is replaced.
class TRaiseServer : public QObject {
  Q_OBJECT

 public:
  TRaiseServer(QWidget* window, const QString& name, QObject* parent = nullptr);

  bool Listening() const;
  // The window raised from now on (another learner's window).
  void SetWindow(QWidget* window) { FWindow = window; }

 signals:
  // After the window was raised for a request.
  void Raised();

 private:
  void Answer();

  QPointer<QWidget> FWindow;
  QLocalServer* FServer = nullptr;  // owned by this object
};
