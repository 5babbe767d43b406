#include "Unit2.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

namespace {

int OpenMarker() {
  const QString path = MarkerFileName();
  if (path.isEmpty()) return -1;
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// IsFirstInstance in another start takes the lock for a moment to look at it. A running instance
// holds it for good, so a lock that is still taken after a short while belongs to one.
bool TakeLock(int fd) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::milliseconds(250);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

QString MarkerFileName() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(kMarkerCaption);
}

bool IsFirstInstance() {
  const int fd = OpenMarker();
  if (fd < 0) return true;  // without a runtime folder there is nobody to find
  // A shared lock to look: looks from several starts at once never stop one another.
  const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock if this look took it
  return !taken;
}

TMarkerLock::TMarkerLock(TMarkerLock&& other) noexcept : FFile(std::exchange(other.FFile, -1)) {}

TMarkerLock& TMarkerLock::operator=(TMarkerLock&& other) noexcept {
  if (this != &other) {
    if (FFile >= 0) ::close(FFile);
    FFile = std::exchange(other.FFile, -1);
  }
  return *this;
}

TMarkerLock::~TMarkerLock() {
  if (FFile >= 0) ::close(FFile);  // closing drops the lock
}

TMarkerLock TMarkerLock::Take() {
  const int fd = OpenMarker();
  if (fd < 0) return {};
  if (!TakeLock(fd)) {
    ::close(fd);
    return {};
  }
  return TMarkerLock(fd);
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
