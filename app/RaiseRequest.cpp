#include "RaiseRequest.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QSocketNotifier>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace {

const char kRaise = 'R';  // the request; any byte would do, one is enough

// The address of the socket at path; none when the path does not fit sun_path with its
// terminating zero (a longer one would be cut to another path, or overflow).
std::optional<sockaddr_un> AddressOf(const QByteArray& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.isEmpty() || path.contains('\0') ||
      static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  return address;
}

// Closes fd on every way out.
class TFileCloser {
 public:
  explicit TFileCloser(int fd) : FFd(fd) {}
  ~TFileCloser() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileCloser(const TFileCloser&) = delete;
  TFileCloser& operator=(const TFileCloser&) = delete;

 private:
  int FFd;
};

}  // namespace

QString RaiseSocketName(const QString& lockPath) {
  return lockPath.isEmpty() ? QString() : lockPath + QStringLiteral(".raise");
}

bool RequestRaise(const QString& name, int waitMs) {
  const std::optional<sockaddr_un> address = AddressOf(QFile::encodeName(name));
  if (!address) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const TFileCloser closer(fd);
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::milliseconds(waitMs);
  // A listener whose queue of connections is full answers EAGAIN: it is there, so try again.
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if ((errno != EAGAIN && errno != EINTR) || Clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (;;) {
    if (::send(fd, &kRaise, 1, MSG_NOSIGNAL) == 1) return true;
    if (errno != EAGAIN && errno != EINTR) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
    if (left <= 0) return false;
    pollfd writable{fd, POLLOUT, 0};
    ::poll(&writable, 1, static_cast<int>(left));
  }
}

TRaiseServer::TRaiseServer(QWidget* window, const QString& name, QObject* parent)
    : QObject(parent), FWindow(window) {
  if (name.isEmpty()) return;
  const QByteArray path = QFile::encodeName(name);
  const std::optional<sockaddr_un> address = AddressOf(path);
  if (!address) return;  // the window then simply stays where it is
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The socket file takes the socket's mode when it is bound: the user's alone from the start.
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::unlink(path.constData());  // left by a program that died; only the lock holder gets here
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(path.constData(), S_IRUSR | S_IWUSR);
  if (::listen(fd, 8) != 0) {
    ::close(fd);
    ::unlink(path.constData());
    return;
  }
  FSocket = fd;
  FPath = path;
  FNotifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TRaiseServer::Answer);
}

TRaiseServer::~TRaiseServer() {
  if (FSocket < 0) return;
  delete FNotifier;  // before its socket goes
  ::close(FSocket);
  ::unlink(FPath.constData());
}

void TRaiseServer::Answer() {
  // The connection itself is the request; what it sent is read if it is there, not waited for.
  bool asked = false;
  for (;;) {
    const int connection = ::accept4(FSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: all taken
    }
    char request[16];
    while (::recv(connection, request, sizeof request, 0) > 0) {
    }
    ::close(connection);
    asked = true;
  }
  if (!asked) return;
  // A window already closed (a closing signal may come just before a second start's request)
  // stays closed: shown again, it would keep the program from ending and saving.
  if (!FWindow || !FWindow->isVisible()) return;
  FWindow->setWindowState((FWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  FWindow->show();
  FWindow->raise();
  FWindow->activateWindow();
  emit Raised();
}
