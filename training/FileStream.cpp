#include "FileStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Errors.h"
#include "ZlibReader.h"
#include "ZlibWriter.h"

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save really replaces: path itself, or, when path is a symbolic link (a history
// kept in a synced folder), the file at the end of its chain of links, so the link stays a
// link. A link whose end lies in a missing folder, or a loop, throws EFileError.
std::string FollowLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) throw EFileError(FileErrorText(path, "作れ", ErrnoText(errno)));
      if (current == path) return current;  // no file yet: the save creates it
      // A link to a file that does not exist yet is followed when its folder does.
      struct stat folder {};
      if (::stat(FolderOf(current).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        throw EFileError(
            FileErrorText(path, "作れ", "リンク先のフォルダがありません (" + current + ")"));
      }
      return current;
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hops >= 40) {
      throw EFileError(FileErrorText(path, "作れ", "リンクをたどれません (ループしています)"));
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t got = 0;
    for (;;) {
      got = ::readlink(current.c_str(), target.data(), target.size());
      if (got < 0) throw EFileError(FileErrorText(path, "作れ", ErrnoText(errno)));
      if (static_cast<std::size_t>(got) < target.size()) break;
      target.resize(target.size() * 2);  // the link changed meanwhile; read it again
    }
    target.resize(static_cast<std::size_t>(got));
    current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
  }
}

// The mode a newly created file gets: 0666 less the process's umask, read without changing
// it (umask() would, for a moment, for every thread).
mode_t CreatedFileMode() {
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

}  // namespace

std::string FileErrorText(const std::string& path, const char* verb, const std::string& reason) {
  return path + " を" + verb + "ません: " + reason;
}

void WithFileContext(const std::string& path, const char* verb, const std::function<void()>& body) {
  const std::string prefix = path + " を";
  auto text = [&](const std::exception& e) {
    const std::string what = e.what();
    return what.rfind(prefix, 0) == 0 ? what : FileErrorText(path, verb, what);
  };
  try {
    body();
  } catch (const EReadError& e) {
    throw EReadError(text(e));
  } catch (const EWriteError& e) {
    throw EWriteError(text(e));
  } catch (const EFileError& e) {
    throw EFileError(text(e));
  } catch (const ECompressionError& e) {
    throw ECompressionError(text(e));
  } catch (const ERangeError& e) {
    throw ERangeError(text(e));
  }
}

// ---- reading ----

TFileReadStream::TFileReadStream(const std::string& path) {
  FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (FFd < 0) throw EFileError(FileErrorText(path, "開け", ErrnoText(errno)));
  struct stat st {};
  if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(FFd);
    FFd = -1;
    throw EFileError(FileErrorText(path, "開け", err ? ErrnoText(err) : "ファイルではありません"));
  }
  FSize = static_cast<std::uint64_t>(st.st_size);
}

TFileReadStream::~TFileReadStream() {
  if (FFd >= 0) ::close(FFd);
}

std::size_t TFileReadStream::ReadSome(void* buf, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(FFd, buf, n);
    if (got >= 0) {
      FPosition += static_cast<std::uint64_t>(got);
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) throw EReadError("ファイルを読み込めません: " + ErrnoText(errno));
  }
}

void TFileReadStream::ReadBuffer(void* buf, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(buf);
  while (n > 0) {
    const std::size_t got = ReadSome(p, n);
    if (got == 0) throw EReadError("データが途中で終わっています");
    p += got;
    n -= got;
  }
}

void TFileReadStream::WriteBuffer(const void*, std::size_t) {
  throw EWriteError("読み込み用のファイルには書き込めません");
}

bool TFileReadStream::CanRead(std::uint64_t n) {
  return FPosition <= FSize && n <= FSize - FPosition;
}

// ---- atomic writing ----

TAtomicFileStream::TAtomicFileStream(std::string path) : FPath(std::move(path)) {
  FTarget = FollowLinks(FPath);
  // A name of its own for every save, so two programs saving into one folder never write into
  // each other's temporary file; the last rename wins. A temporary file left by a save that was
  // cut off stays until RemoveLeftoverTempFiles.
  std::string pattern = FolderOf(FTarget) + "/." + NameOf(FTarget) + ".XXXXXX.tmp";
  FFd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (FFd < 0) throw EFileError(FileErrorText(FPath, "作れ", ErrnoText(errno)));
  FTempPath = pattern;
  // mkstemp makes the file private (0600); give it the permissions of the file being replaced,
  // or those of a file created the ordinary way.
  struct stat st {};
  const mode_t mode = ::stat(FTarget.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                          ? static_cast<mode_t>(st.st_mode & 07777)
                          : CreatedFileMode();
  (void)::fchmod(FFd, mode);
}

std::string ReadWholeFile(const std::string& path, bool strict) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || !strict) return {};
    throw EFileError(FileErrorText(path, "読め", std::strerror(errno)));
  }
  std::string text;
  // Room for the whole file at once, so a large one is not copied as it grows.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      if (!strict) return {};
      throw EFileError(FileErrorText(path, "読め", std::strerror(err)));
    }
  }
  ::close(fd);
  return text;
}

std::size_t RemoveLeftoverTempFiles(const std::string& path, std::int64_t minAgeSeconds) {
  std::string target;
  try {
    target = FollowLinks(path);
  } catch (const EFileError&) {
    return 0;
  }
  // The names TAtomicFileStream gives: ".<name>." six characters ".tmp".
  const std::string prefix = "." + NameOf(target) + ".";
  const std::string folder = FolderOf(target);
  DIR* entries = ::opendir(folder.c_str());
  if (!entries) return 0;
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0) {
      continue;
    }
    const std::string leftover = folder + "/" + name;
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (now - changed < std::chrono::seconds(minAgeSeconds)) continue;
    if (::unlink(leftover.c_str()) == 0) ++removed;
  }
  ::closedir(entries);
  return removed;
}

TAtomicFileStream::~TAtomicFileStream() {
  if (!FCommitted) Discard();
}

void TAtomicFileStream::Discard() noexcept {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  ::unlink(FTempPath.c_str());
}

void TAtomicFileStream::ReadBuffer(void*, std::size_t) {
  throw EReadError("書き込み用のファイルからは読み込めません");
}

bool TAtomicFileStream::CanRead(std::uint64_t n) { return n == 0; }

void TAtomicFileStream::WriteBuffer(const void* buf, std::size_t n) {
  if (FFd < 0) throw EWriteError("ファイルはもう閉じられています");
  const auto* p = static_cast<const std::uint8_t*>(buf);
  while (n > 0) {
    const ssize_t put = ::write(FFd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("書き込みに失敗しました: " + ErrnoText(errno));
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

void TAtomicFileStream::Commit() {
  if (FFd < 0) throw EWriteError("ファイルはもう閉じられています");
  if (::fsync(FFd) != 0)
    throw EWriteError("ディスクへの書き出しに失敗しました: " + ErrnoText(errno));
  const int fd = std::exchange(FFd, -1);
  if (::close(fd) != 0) throw EWriteError("ファイルを閉じられません: " + ErrnoText(errno));
  if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) {
    throw EWriteError("ファイルを置き換えられません: " + ErrnoText(errno));
  }
  FCommitted = true;
  // Make the rename itself durable. The new file is already in place, so a folder that cannot
  // be synced (some file systems refuse) is no reason to report the save as failed.
  const int dir = ::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
}

// ---- compressed data files ----

void SaveCompressedFile(const std::string& path, const std::function<void(TStream&)>& body) {
  WithFileContext(path, "書き込め", [&] {
    TAtomicFileStream file(path);
    TZlibWriter zip(file);
    body(zip);
    zip.Finish();
    file.Commit();
  });
}

void LoadCompressedFile(const std::string& path, const std::function<void(TStream&)>& body,
                        TLoadExtent extent, bool* readWhole) {
  if (readWhole) *readWhole = false;
  WithFileContext(path, "読め", [&] {
    TFileReadStream file(path);
    // A long history inflates on a core of its own while the records are built.
    constexpr std::uint64_t kInflateAheadFrom = 1 << 20;
    TZlibReader unzip(file, TZlibReader::kMaxPayload,
                      file.Size() >= kInflateAheadFrom ? TZlibReader::TInflate::Ahead
                                                       : TZlibReader::TInflate::OnRead);
    body(unzip);
    if (extent == TLoadExtent::WholeStream) unzip.ExpectEnd();
    if (readWhole) *readWhole = unzip.EndsHere();
  });
}

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return TFileIdentity{static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino), info.st_size,
                       std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec};
}
