#include "Unit2.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QStandardPaths>
#include <cerrno>

namespace {

int OpenMarker() {
  const QString path = MarkerFileName();
  if (path.isEmpty()) return -1;
  return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
  const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also drops the lock if this test took it
  return !taken;
}

TDummyForm::TDummyForm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DummyForm"));
  setWindowTitle(QStringLiteral("DummyForm"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  resize(418, 283);
  FormCreate();
}

TDummyForm::~TDummyForm() {
  if (FLockFile >= 0) ::close(FLockFile);
}

void TDummyForm::FormCreate() {
  setWindowTitle(kMarkerCaption);
  FLockFile = OpenMarker();
  if (FLockFile >= 0 && ::flock(FLockFile, LOCK_EX | LOCK_NB) != 0) {
    ::close(FLockFile);
    FLockFile = -1;
  }
}
