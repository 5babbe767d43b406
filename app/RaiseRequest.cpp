#include "RaiseRequest.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {
const char kRaise = 'R';  // the request; any byte would do, one is enough
}  // namespace

QString RaiseSocketName(const QString& lockPath) {
  return lockPath.isEmpty() ? QString() : lockPath + QStringLiteral(".raise");
}

bool RequestRaise(const QString& name, int waitMs) {
  if (name.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(name, QIODevice::WriteOnly);
  if (!socket.waitForConnected(waitMs)) return false;
  socket.write(&kRaise, 1);
  const bool sent = socket.waitForBytesWritten(waitMs);
  socket.disconnectFromServer();
  return sent;
}

TRaiseServer::TRaiseServer(QWidget* window, const QString& name, QObject* parent)
    : QObject(parent), FWindow(window), FServer(new QLocalServer(this)) {
  if (name.isEmpty()) return;
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(name);
  if (!FServer->listen(name)) return;  // the window then simply stays where it is
  connect(FServer, &QLocalServer::newConnection, this, &TRaiseServer::Answer);
}

bool TRaiseServer::Listening() const { return FServer->isListening(); }

void TRaiseServer::Answer() {
  // The connection itself is the request; what it sends is not waited for.
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
    if (socket->state() != QLocalSocket::ConnectedState) socket->deleteLater();
  }
  // A window already closed (a closing signal may come just before a second start's request)
  // stays closed: shown again, it would keep the program from ending and saving.
  if (!FWindow || !FWindow->isVisible()) return;
  FWindow->setWindowState((FWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  FWindow->show();
  FWindow->raise();
  FWindow->activateWindow();
  emit Raised();
}
