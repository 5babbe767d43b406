#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace {

int OpenLockFile(const QString& path) {
  if (path.isEmpty()) return -1;
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

int OpenMarker() { return OpenLockFile(MarkerFileName()); }

// IsFirstInstance in another start takes the lock for a moment to look at it. A running instance
// holds it for good, so a lock that is still taken after a short while belongs to one. Returns 0
// when taken, else the errno of the last try (EWOULDBLOCK: another process holds it).
int TakeLock(int fd) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::milliseconds(250);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if ((error != EWOULDBLOCK && error != EINTR) || Clock::now() >= giveUp) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

}  // namespace

QString MarkerFileName() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(kMarkerCaption);
}

QString DataLockFileName(const QString& dataFolder) {
  return QDir(dataFolder).filePath(QStringLiteral(".tonfalo.lock"));
}

bool IsFirstInstance() {
  const int fd = OpenMarker();
  if (fd < 0) return true;  // says nothing; main also locks the file beside the data files
  // A shared lock to look: looks from several starts at once never stop one another.
  const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock if this look took it
  return !taken;
}

TMarkerLock::TMarkerLock(TMarkerLock&& other) noexcept
    : FFile(std::exchange(other.FFile, -1)),
      FBusy(other.FBusy),
      FProblem(std::move(other.FProblem)),
      FPath(std::move(other.FPath)) {}

TMarkerLock& TMarkerLock::operator=(TMarkerLock&& other) noexcept {
  if (this != &other) {
    if (FFile >= 0) ::close(FFile);
    FFile = std::exchange(other.FFile, -1);
    FBusy = other.FBusy;
    FProblem = std::move(other.FProblem);
    FPath = std::move(other.FPath);
  }
  return *this;
}

TMarkerLock::~TMarkerLock() {
  if (FFile >= 0) ::close(FFile);  // closing drops the lock
}

TMarkerLock TMarkerLock::Take() { return TakeAt(MarkerFileName()); }

TMarkerLock TMarkerLock::TakeAt(const QString& path) {
  TMarkerLock lock;
  lock.FPath = path;
  if (path.isEmpty()) {
    lock.FProblem = QStringLiteral("実行時フォルダーがありません");
    return lock;
  }
  const int fd = OpenLockFile(path);
  if (fd < 0) {
    lock.FProblem =
        path + QStringLiteral(" を開けません: ") + QString::fromLocal8Bit(std::strerror(errno));
    return lock;
  }
  const int error = TakeLock(fd);
  if (error == 0) {
    lock.FFile = fd;
    return lock;
  }
  ::close(fd);
  lock.FBusy = error == EWOULDBLOCK;
  if (!lock.FBusy) {
    lock.FProblem = path + QStringLiteral(" をロックできません: ") +
                    QString::fromLocal8Bit(std::strerror(error));
  }
  return lock;
}

TDummyForm::TDummyForm(QWidget* parent, TMarkerLock lock)
    : QWidget(parent), FLock(std::move(lock)) {
  setObjectName(QStringLiteral("DummyForm"));
  setWindowTitle(QStringLiteral("DummyForm"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  resize(418, 283);
  FormCreate();
}

void TDummyForm::FormCreate() {
  setWindowTitle(kMarkerCaption);
  if (!FLock.Held()) FLock = TMarkerLock::Take();
}
