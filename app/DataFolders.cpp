#include "DataFolders.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

const QString kAppFolder = QStringLiteral("tonfalo");

// Whether anything at all stands at path, a broken link or one that cannot be followed included.
bool EntryExists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A user folder as QStandardPaths gives it. A relative XDG_* value is not to be used, so it
// falls back to the default under the home folder.
QString UserFolder(QStandardPaths::StandardLocation location, const char* fallback) {
  QString folder = QStandardPaths::writableLocation(location);
  if (folder.isEmpty() || QDir::isRelativePath(folder))
    folder = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
  return QDir(folder).filePath(kAppFolder);
}

std::string FileIn(const QString& folder, const char* name) {
  return QFile::encodeName(QDir(folder).filePath(QLatin1String(name))).toStdString();
}

}  // namespace

std::string TDataFolders::ConfigFile() const { return FileIn(Config, "config.ini"); }
std::string TDataFolders::CourseFile() const { return FileIn(Config, "course.ini"); }
std::string TDataFolders::MenusFile() const { return FileIn(Data, "menus.dat"); }
std::string TDataFolders::RecordsFile() const { return FileIn(Data, "records.dat"); }
std::string TDataFolders::JournalFile() const { return FileIn(Data, "records.journal"); }
std::string TDataFolders::PendingRecordsFile() const { return FileIn(Data, "records.pending.dat"); }

bool IsPortableFolder(const QString& exeFolder) {
  const QDir folder(exeFolder);
  for (const char* name : {"config.ini", "menus.dat", "records.dat", "portable"}) {
    if (EntryExists(folder.filePath(QLatin1String(name)))) return true;
  }
  return false;
}

TDataFolders FindDataFolders(const QString& exeFolder) {
  if (IsPortableFolder(exeFolder)) return TDataFolders(exeFolder);
  return TDataFolders(UserFolder(QStandardPaths::GenericConfigLocation, ".config"),
                      UserFolder(QStandardPaths::GenericDataLocation, ".local/share"));
}

QString FolderWriteProblem(const QString& folder) {
  const std::filesystem::path path(QFile::encodeName(folder).toStdString());
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) return QString::fromLocal8Bit(error.message());
  // The only sure test is to make a file: permission bits, a read-only mount, ACLs and quotas
  // all have their say.
  std::string probe = (path / ".tonfalo-write-test-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

QString ExecutableFolder(const char* argv0) {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && exe.is_absolute()) return QFile::decodeName(exe.parent_path().c_str());
  return QFileInfo(QFile::decodeName(argv0)).canonicalPath();
}
