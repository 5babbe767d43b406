#include "FileLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

TFileLook Failed(int error) {
  // ENOTDIR: a file stands where a folder of the path should be, so nothing is there either.
  if (error == ENOENT || error == ENOTDIR) return {TFileState::Missing, {}};
  const TFileState state =
      error == EACCES || error == EPERM ? TFileState::NoPermission : TFileState::Unusable;
  return {state, std::strerror(error)};
}

}  // namespace

TFileLook LookAtFile(const std::string& path) {
  struct stat st {};
  // The entry itself first, then what a link leads to: a link to nothing counts as no file.
  if (::lstat(path.c_str(), &st) != 0) return Failed(errno);
  if (::stat(path.c_str(), &st) != 0) return Failed(errno);
  // A folder is left to the load, which reports it like damage.
  if (S_ISDIR(st.st_mode)) return {TFileState::Present, {}};
  // A pipe would block the open, a device could be endless.
  if (!S_ISREG(st.st_mode)) return {TFileState::Unusable, "通常のファイルではありません"};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed(errno);
  ::close(fd);
  return {TFileState::Present, {}};
}
