#pragma once
// A second start brings the running window to the front: it connects to a Unix-domain socket
// beside the instance lock, and the running program raises and activates its window on the
// connection.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QSocketNotifier;

// The socket's path for the instance lock at lockPath.
QString RaiseSocketName(const QString& lockPath);

// Asks the program listening at name to raise its window; false when nobody answered within
// waitMs, or when name is too long for a socket address. Needs no application object, so a
// second start can ask before the toolkit starts.
bool RequestRaise(const QString& name, int waitMs = 1000);

// Listens at name for as long as it exists and raises window on every request. Only the holder
// of the instance lock may listen: a socket left at name by a program that died is replaced.
// The socket is the user's alone, and it is removed again when the listener goes.
class TRaiseServer : public QObject {
  Q_OBJECT

 public:
  TRaiseServer(QWidget* window, const QString& name, QObject* parent = nullptr);
  ~TRaiseServer() override;
  TRaiseServer(const TRaiseServer&) = delete;
  TRaiseServer& operator=(const TRaiseServer&) = delete;

  bool Listening() const { return FSocket >= 0; }
  // The window raised from now on (another learner's window).
  void SetWindow(QWidget* window) { FWindow = window; }

 signals:
  // After the window was raised for a request.
  void Raised();

 private:
  void Answer();

  QPointer<QWidget> FWindow;
  int FSocket = -1;                      // the listening socket, owned
  QByteArray FPath;                      // where it is bound, removed on destruction
  QSocketNotifier* FNotifier = nullptr;  // owned by this object
};
