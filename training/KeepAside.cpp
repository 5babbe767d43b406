#include "KeepAside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Errors.h"
#include "FileStream.h"

namespace {

bool Look(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

[[noreturn]] void Fail(const std::string& path, const std::string& kept, int error) {
  throw EFileError(path + " を " + kept + " として残せませんでした: " + std::strerror(error));
}

// The bytes of the regular file path leads to, written whole as kept.
void CopyTo(const std::string& path, const std::string& kept) {
  const std::string bytes = ReadWholeFile(path, true);
  TAtomicFileStream copy(kept);
  copy.WriteBuffer(bytes.data(), bytes.size());
  copy.Commit();
}

// The first of path.damaged, path.damaged.1, ... that names nothing.
std::string FreeName(const std::string& path) {
  struct stat other {};
  std::string kept = path + ".damaged";
  for (int n = 1; Look(kept, other); ++n) kept = path + ".damaged." + std::to_string(n);
  return kept;
}

}  // namespace

std::string MoveAside(const std::string& path) {
  struct stat entry {};
  if (!Look(path, entry)) return {};
  const std::string kept = FreeName(path);
  if (::rename(path.c_str(), kept.c_str()) != 0) Fail(path, kept, errno);
  return kept;
}

std::string KeepAside(const std::string& path) {
  struct stat entry {};
  if (!Look(path, entry)) return {};
  struct stat target {};
  const bool leadsToFile = ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);

  // Kept already, by a start that was stopped before its save replaced the file.
  std::string kept = path + ".damaged";
  struct stat other {};
  for (int n = 1; Look(kept, other); ++n) {
    if (S_ISREG(entry.st_mode) && other.st_dev == entry.st_dev && other.st_ino == entry.st_ino)
      return kept;
    kept = path + ".damaged." + std::to_string(n);
  }

  if (S_ISREG(entry.st_mode)) {
    if (::link(path.c_str(), kept.c_str()) == 0) return kept;
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP)
      Fail(path, kept, errno);
    CopyTo(path, kept);  // a folder without hard links
  } else if (S_ISLNK(entry.st_mode) && leadsToFile) {
    CopyTo(path, kept);
  } else if (::rename(path.c_str(), kept.c_str()) != 0) {
    Fail(path, kept, errno);
  }
  return kept;
}
